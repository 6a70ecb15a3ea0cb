// RegexObject with the result parser's two patterns (and a few that match empty
// or single characters) over any subject: never crashes, and every match and
// group lies on character boundaries of the subject, in order, without overlap.
// A part of a shared subject matches as a copy of that part does, and a large
// page shared with the UTF-8 it was made from (SharePage, which the engine
// matches instead of the page) matches as a copy of the page does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "regex_matches.h"
#include "text/charset.h"
#include "text/charset_tables.h"
#include "text/regex.h"

namespace {

using qinghe::fuzz::MatchesAndGroups;

void Check(bool ok) {
    if (!ok)
        std::abort();
}

const char* const kPatterns[] = {
    R"re(<table.*?id="(.*?)"[\s\S]*?</table>)re",
    "<span class=.g.>.*?</span>",
    "(i)|",
    "[\\s\\S]",
    ".",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t choice = data[0] % (sizeof kPatterns / sizeof kPatterns[0]);
    const bool caseSensitive = (data[0] & 0x80) != 0;
    const qinghe::Text subject(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    // Character starts as the engine's decoding sees them.
    const auto& tables = qinghe::charset_detail::GetTables();
    std::vector<bool> boundary(subject.size() + 1, false);
    const auto* begin = reinterpret_cast<const std::uint8_t*>(subject.data());
    const auto* end = begin + subject.size();
    for (const std::uint8_t* p = begin; p < end;) {
        boundary[static_cast<std::size_t>(p - begin)] = true;
        qinghe::charset_detail::DecodeGbk(tables, p, end);
    }
    boundary[subject.size()] = true;

    qinghe::RegexObject re;
    Check(re.Search(kPatterns[choice], subject, caseSensitive));
    int previousEnd = 0;
    for (int n = 1; n <= re.MatchCount(); ++n) {
        int position = -1;
        const qinghe::Text match = re.MatchText(n, &position);
        Check(position >= previousEnd);
        const auto at = static_cast<std::size_t>(position);
        Check(at + match.size() <= subject.size());
        Check(boundary[at] && boundary[at + match.size()]);
        Check(subject.view().substr(at, match.size()) == match.view());
        for (int k = 1; k <= re.SubMatchCount(); ++k) {
            int groupAt = -1;
            const qinghe::Text group = re.SubMatchText(n, k, &groupAt);
            if (groupAt < 0)
                continue;
            const auto g = static_cast<std::size_t>(groupAt);
            Check(g >= at && g + group.size() <= at + match.size());
            Check(boundary[g] && boundary[g + group.size()]);
        }
        previousEnd = position + static_cast<int>(match.size());
    }

    // A part from the second and third bytes of the input (any offsets, also
    // inside a character or beyond the end).
    if (size >= 3) {
        const auto shared = std::make_shared<const qinghe::Text>(subject);
        const std::size_t from = data[1] % (subject.size() + 2);
        const std::size_t to = data[2] % (subject.size() + 2);
        qinghe::RegexObject part;
        part.SearchPart(kPatterns[choice], shared, from, to, {.caseSensitive = caseSensitive});
        const std::size_t cutTo = to < subject.size() ? to : subject.size();
        const std::size_t cutFrom = from < cutTo ? from : cutTo;
        qinghe::RegexObject copy;
        copy.Search(kPatterns[choice],
                    qinghe::Text(subject.view().substr(cutFrom, cutTo - cutFrom)), caseSensitive);
        Check(MatchesAndGroups(part, static_cast<int>(cutFrom)) == MatchesAndGroups(copy, 0));
    }

    // The input read as UTF-8 behind a large ASCII head, so that the conversion
    // keeps its UTF-8 for the engine. Patterns that match at every character
    // would spend the run on the head.
    const char* const pagePattern = choice < 2 ? kPatterns[choice] : "[^a]+";
    std::string utf8(64 * 1024, 'a');
    utf8.append(reinterpret_cast<const char*>(data + 1), size - 1);
    const qinghe::SharedText page = qinghe::SharePage(qinghe::Bytes(std::string_view(utf8)));
    qinghe::SearchOptions options;
    options.caseSensitive = caseSensitive;
    qinghe::RegexObject fromUtf8;
    fromUtf8.SearchPart(pagePattern, page, 0, page->size(), options);
    qinghe::RegexObject fromPage;
    fromPage.Search(pagePattern, qinghe::Text(*page), caseSensitive);
    Check(MatchesAndGroups(fromUtf8, 0) == MatchesAndGroups(fromPage, 0));
    return 0;
}
