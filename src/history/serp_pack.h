// How a verdict's organic results lie in the file: one blob per verdict of
// unsigned LEB128 varints, four per result (position, host id, URL id, source
// id; 0 for an empty name). Ids are small and repeat from day to day, so a
// result takes five to seven bytes where a row per result would take twenty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qinghe::serp_pack {

struct PackedEntry {
    std::int64_t position = 0;
    std::int64_t host = 0;
    std::int64_t url = 0;
    std::int64_t source = 0;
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
    out.reserve(entries.size() * 6);
    for (const PackedEntry& e : entries) {
        PutVarint(out, static_cast<std::uint64_t>(e.position));
        PutVarint(out, static_cast<std::uint64_t>(e.host));
        PutVarint(out, static_cast<std::uint64_t>(e.url));
        PutVarint(out, static_cast<std::uint64_t>(e.source));
    }
    return out;
}

// Calls visit(PackedEntry) for each whole result; a damaged tail is dropped.
template <typename Visit>
void Unpack(std::string_view bytes, Visit&& visit) {
    std::size_t at = 0;
    std::uint64_t v[4];
    while (at < bytes.size()) {
        for (std::uint64_t& part : v) {
            if (!GetVarint(bytes, at, part))
                return;
        }
        visit(PackedEntry{static_cast<std::int64_t>(v[0]), static_cast<std::int64_t>(v[1]),
                          static_cast<std::int64_t>(v[2]), static_cast<std::int64_t>(v[3])});
    }
}

}  // namespace qinghe::serp_pack
