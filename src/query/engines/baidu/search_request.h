// The URL of one page of search results for one keyword.
#pragma once

#include "text/text.h"

namespace qinghe {

// Percent-encodes the text's bytes (or, with asUtf8, its UTF-8 bytes). keepPlain
// leaves ASCII letters, digits and , - . / as they are.
Text UrlEncode(const Text& text, bool keepPlain = false, bool asUtf8 = false);

// "http://" + host + "/s?wd=..." with the fixed fields, the page offset and the
// query's inputT number.
Text SearchRequest(const Text& host, const Text& keyword, int pageOffset, int inputT);

}  // namespace qinghe
