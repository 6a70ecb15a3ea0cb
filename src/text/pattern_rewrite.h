// A form of a pattern that the engine runs faster and that finds exactly the
// same matches (it also reaches the engine's bound later, or not at all). The
// regex object compiles this form; callers never see it.
#pragma once

#include <string>
#include <string_view>

namespace qinghe::regex_detail {

// A pattern that ends with [\s\S]*? and a literal text whose first character is
// no letter or digit ("<table.*?id="(.*?)"[\s\S]*?</table>") makes the engine
// try the literal at every character up to its first occurrence. Nothing follows
// the literal, so the lazy repeat can only end at that first occurrence, or the
// match fails. (?:[^<]++|<(?!/table>))*+</table> ends at the same place and takes
// everything other than '<' in one step. Only patterns built wholly of the pieces
// that FasterEquivalent's reader knows are rewritten (see the .cpp); any other
// pattern comes back as it is.
struct FasterForm {
    std::string pattern;  // what the engine compiles
    // The literal text every match of a rewritten pattern ends with (as written
    // in the pattern, unescaped); empty when the pattern was not rewritten.
    std::string closingLiteral;
};
FasterForm FasterEquivalent(std::string_view pattern);

}  // namespace qinghe::regex_detail
