// The UTF-8 that the last large code-page-936 text of this thread was made
// from. The regex object matches UTF-8: for a fetched page, which Utf8ToAnsi
// has just made from UTF-8, taking that UTF-8 back spares converting the page
// a second time. It is kept only when every character of the text converts back
// to the same UTF-8 (no "?" for a character 936 lacks, no composed pair, no
// ill-formed input), and it is given away to its first taker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::charset_detail {

struct Utf8Origin {
    // Smaller texts convert faster than their copies would be made and compared.
    static constexpr std::size_t kMinSize = 64 * 1024;
    // Largest gap, in bytes of the 936 text, between two checkpoints.
    static constexpr std::size_t kCheckpointGap = 32;

    bool valid = false;
    std::string gbk;               // the 936 text as Utf8ToAnsi returned it
    std::unique_ptr<char[]> utf8;  // the UTF-8 it was made from
    std::size_t utf8Size = 0;
    std::size_t utf8Capacity = 0;
    // Character boundaries in both texts, from (0, 0) on: UTF-8 offsets and the
    // matching 936 offsets.
    std::vector<std::uint32_t> checkU;
    std::vector<std::uint32_t> checkG;

    bool Holds(std::string_view text) const { return valid && std::string_view(gbk) == text; }
};

Utf8Origin& ThisThreadUtf8Origin();

}  // namespace qinghe::charset_detail
