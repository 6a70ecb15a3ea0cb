// The regex object compiles a faster form of some patterns (a lazy [\s\S] tail
// before a closing literal). Input: a pattern up to the first line feed, then
// the subject (code page 936). Whenever the pattern is rewritten, the object
// must find what it finds for the same pattern with an empty group after it,
// which is never rewritten, stepping through characters or bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "regex_matches.h"
#include "text/pattern_rewrite.h"
#include "text/regex.h"

namespace {

using qinghe::fuzz::MatchesAndGroups;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    if (newline == std::string_view::npos)
        return 0;
    const std::string pattern(input.substr(0, newline));
    if (qinghe::regex_detail::FasterEquivalent(pattern).closingLiteral.empty())
        return 0;
    const auto subject = std::make_shared<const qinghe::Text>(input.substr(newline + 1));
    for (const bool byteSteps : {false, true}) {
        for (const bool caseSensitive : {false, true}) {
            const qinghe::SearchOptions options{.caseSensitive = caseSensitive,
                                                .byteSteps = byteSteps};
            qinghe::RegexObject rewritten;
            rewritten.SearchPart(pattern, subject, 0, subject->size(), options);
            qinghe::RegexObject lazy;
            lazy.SearchPart(pattern + "(?:)", subject, 0, subject->size(), options);
            if (!rewritten.HitLimit() && !lazy.HitLimit())
                Check(MatchesAndGroups(rewritten) == MatchesAndGroups(lazy));
        }
    }
    return 0;
}
