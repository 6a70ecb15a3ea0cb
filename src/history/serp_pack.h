// How a verdict's organic results lie in the file: one blob per verdict of
// unsigned LEB128 varints. A result is its origin (the pair of host and
// source name, an id of the origins table) shifted left by one, whose low bit
// says that the position follows (it is not the previous one plus one), then
// the position when it follows, then the URL's id. Ids are small and repeat
// from day to day, and positions mostly count up by one, so a result takes
// four to six bytes where a row per result would take twenty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::serp_pack {

struct PackedEntry {
    std::int64_t position = 0;
    std::int64_t origin = 0;
    std::int64_t url = 0;  // 0: none
};

inline void PutVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out += static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    out += static_cast<char>(value);
}

// False at the end of the bytes or on a varint cut short.
inline bool GetVarint(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
        if (byte < 0x80)
            return true;
    }
    return false;
}

inline std::string Pack(const std::vector<PackedEntry>& entries) {
    std::string out;
    out.reserve(entries.size() * 5);
    std::int64_t previous = 0;
    for (const PackedEntry& e : entries) {
        const bool jump = e.position != previous + 1;
        PutVarint(out, (static_cast<std::uint64_t>(e.origin) << 1) | (jump ? 1 : 0));
        if (jump)
            PutVarint(out, static_cast<std::uint64_t>(e.position));
        PutVarint(out, static_cast<std::uint64_t>(e.url));
        previous = e.position;
    }
    return out;
}

// Calls visit(PackedEntry) for each whole result; a damaged tail is dropped.
template <typename Visit>
void Unpack(std::string_view bytes, Visit&& visit) {
    std::size_t at = 0;
    std::int64_t previous = 0;
    std::uint64_t head = 0, position = 0, url = 0;
    while (at < bytes.size()) {
        if (!GetVarint(bytes, at, head))
            return;
        position = static_cast<std::uint64_t>(previous + 1);
        if ((head & 1) != 0 && !GetVarint(bytes, at, position))
            return;
        if (!GetVarint(bytes, at, url))
            return;
        previous = static_cast<std::int64_t>(position);
        visit(PackedEntry{previous, static_cast<std::int64_t>(head >> 1),
                          static_cast<std::int64_t>(url)});
    }
}

}  // namespace qinghe::serp_pack
