// A JSON string literal from UTF-8 bytes, the one escaping every message of
// this folder shares so the bytes sent are the bytes the tests expect.
#pragma once

#include <string>
#include <string_view>

namespace qinghe::notify {

// "…" with the quote, the backslash and the control characters escaped;
// everything else (UTF-8 included) kept as it is.
std::string JsonString(std::string_view utf8);

}  // namespace qinghe::notify
