#include "text/csv.h"

namespace qinghe {

void AppendCsvField(std::string& out, std::string_view field, char separator) {
    const char specials[] = {separator, '"', '\r', '\n', '\0'};
    const bool edgeSpace = !field.empty() && (field.front() == ' ' || field.back() == ' ');
    const bool quote =
        field.find_first_of(specials) != std::string_view::npos || (separator == ',' && edgeSpace);
    if (!quote) {
        out += field;
        return;
    }
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace qinghe
