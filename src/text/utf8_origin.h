// The UTF-8 form of a code-page-936 text, as the regex engine matches it: the
// UTF-8 bytes and checkpoints at matching character boundaries of both texts.
// Utf8ToAnsi can hand back the UTF-8 a large page was made from, which then
// travels with the page (regex.h: SharedText), so the page is never converted
// back; for any other subject the regex object makes the form itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qinghe {

struct Utf8Origin {
    // Smaller texts convert back faster than their UTF-8 would be kept.
    static constexpr std::size_t kMinSize = 64 * 1024;
    // Largest gap, in bytes of the 936 text, between two checkpoints that
    // Utf8ToAnsi records.
    static constexpr std::size_t kCheckpointGap = 32;

    // The UTF-8 bytes: the converted page's own bytes, taken over, or the
    // buffer of a conversion.
    std::vector<std::uint8_t> taken;
    std::unique_ptr<char[]> buffer;
    std::size_t utf8Size = 0;

    const char* utf8() const {
        return buffer ? buffer.get() : reinterpret_cast<const char*>(taken.data());
    }
    // Character boundaries in both texts, from (0, 0) on, ascending: UTF-8
    // offsets and the matching 936 offsets.
    std::vector<std::uint32_t> checkU;
    std::vector<std::uint32_t> checkG;
};

}  // namespace qinghe
