// Helpers shared by the history layer's own files; not for other layers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "text/charset.h"
#include "text/text.h"

namespace qinghe::history_detail {

// A JSON string of UTF-8 bytes, quoted, with quotes, backslashes and control
// characters escaped.
void AppendJsonString(std::string& out, std::string_view utf8);

// The tables of names kept once (hosts, URLs, source names).
inline constexpr const char* kNameTables[] = {"hosts", "urls", "sources"};
enum NameTable { kHosts = 0, kUrls = 1, kSources = 2 };

// FNV-1a over the UTF-8 bytes: the key names are found by in the file, so it
// must never change.
inline std::int64_t NameHash(std::string_view utf8) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : utf8) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return static_cast<std::int64_t>(hash);
}

// Code-page-936 texts read back from the file repeat a lot (keywords, the
// "N名以后 :(" cells); each distinct one is converted once per read.
class Converter {
public:
    Text operator()(std::string_view utf8) {
        bool ascii = true;
        for (const char c : utf8) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (ascii)
            return Text(utf8);
        auto it = m_seen.find(std::string(utf8));
        if (it == m_seen.end())
            it = m_seen.emplace(std::string(utf8), Gbk(utf8)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string, Text> m_seen;
};

}  // namespace qinghe::history_detail
