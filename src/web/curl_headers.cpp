#include "web/curl_headers.h"

#include <string>

namespace qinghe {

namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

bool IsHeaderToken(std::string_view s) {
    if (s.empty())
        return false;
    for (const char c : s) {
        if (!IsTokenChar(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

bool AppendHeader(curl_slist*& list, const Text& name, const Text& value) {
    if (!IsHeaderToken(name.view()) || HasLineBreak(value.view()))
        return true;
    std::string line = name.str();
    if (value.view().find_first_not_of(" \t") == std::string_view::npos) {
        line += ';';
    } else {
        line += ':';
        line += value.str();
    }
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (grown == nullptr)
        return false;
    list = grown;
    return true;
}

bool AppendHeaderBlock(curl_slist*& list, const Text& block) {
    bool ok = true;
    for (const Text& line : SplitText(block, "\r\n")) {
        const int colon = FindText(line, ":", false);
        if (colon <= 0)
            continue;
        ok = AppendHeader(list, TextLeft(line, colon - 1),
                          TextMid(line, colon + 1, TextLength(line))) &&
             ok;
    }
    return ok;
}

}  // namespace qinghe
