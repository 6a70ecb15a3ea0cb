// The web layer: the program's one HTTP routine and the process-wide cookie
// store it keeps per site (cookies.h). Written over libcurl's easy interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "text/text.h"

namespace qinghe {

// The header block sent when the caller gives none; the Referer is the URL.
Text DefaultHeaderBlock(const Text& url);
// The same block with the User-Agent of a current Android phone browser, which
// the search engine answers with its mobile result pages.
Text MobileHeaderBlock(const Text& url);

// Called on the calling thread, again and again, while a request waits for the
// network (a few milliseconds apart at most); returning false abandons the
// transfer at once, and the request then fails as one that got no response.
using TransferWait = std::function<bool()>;

// One synchronous request; returns the response body as raw bytes, empty bytes
// when no body could be had. Never throws. The pointer parameters are in/out or
// out as noted; a null pointer is an omitted argument (it behaves as an empty
// text and nothing is handed back through it).
//   method          in/out  upper-cased; "GET" when empty
//   bodyText        in      request body when bodyBytes is empty
//   cookies         in/out  cookies to send besides the stored ones; on return
//                           the merged cookie text after the response
//   newCookies      out     the cookies this response set
//   requestHeaders  in/out  header lines separated by CR LF; when empty it is
//                           replaced by DefaultHeaderBlock(url)
//   location        out     redirect location, or the whole response header text
//                           when the response has none; not cleared on entry
//   noRedirect      in      true: redirects are not followed
//   timeoutSeconds  in      -1: libcurl's own time-outs (a 30 s stall still ends
//                           the request); below 1: 15 s; else seconds. T covers
//                           connecting and each stall; the request as a whole
//                           gets 4 T
//   responseHeaders out     header lines of the final response, CR LF separated
//   bodyBytes       in      request body, used instead of bodyText when not empty
//   finalUrl        out     the URL of the response finally received (after
//                           redirects); empty when the request failed
//   wait            in      when given, the transfer runs without blocking the
//                           caller's thread, and wait is called while it runs
//                           (see TransferWait); the caller's thread still does
//                           all the rest, the cookie store included
Bytes WebRequest(const Text& url, Text* method = nullptr, const Text& bodyText = Text(),
                 Text* cookies = nullptr, Text* newCookies = nullptr,
                 Text* requestHeaders = nullptr, Text* location = nullptr, bool noRedirect = false,
                 std::int32_t timeoutSeconds = 0, Text* responseHeaders = nullptr,
                 const Bytes& bodyBytes = Bytes(), Text* finalUrl = nullptr,
                 const TransferWait& wait = TransferWait());

// Responses larger than this are abandoned and count as failures.
constexpr std::size_t kMaxResponseBodyBytes = 64u * 1024u * 1024u;
// So are responses whose header lines (one response's) come to more than this.
constexpr std::size_t kMaxResponseHeaderBytes = 256u * 1024u;

}  // namespace qinghe
