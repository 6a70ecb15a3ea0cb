// Request header lines as libcurl takes them, shared by WebRequest and
// HttpClient so that both send a caller's header block the same way.
#pragma once

#include <curl/curl.h>

#include <string_view>

#include "text/text.h"

namespace qinghe {

// A method or header name: RFC 9110 token characters only.
bool IsHeaderToken(std::string_view s);

// Appends "Name: value" exactly; a value that is empty or blank-only is written
// "Name;", the form libcurl needs to send an empty header ("Name:" alone would
// remove one). A name that is no token, or a line break in the value, leaves
// the header out. False only when memory ran out.
bool AppendHeader(curl_slist*& list, const Text& name, const Text& value);

// Appends every "Name: value" line of a CR LF separated block, in order; lines
// without a name are skipped. False only when memory ran out.
bool AppendHeaderBlock(curl_slist*& list, const Text& block);

}  // namespace qinghe
