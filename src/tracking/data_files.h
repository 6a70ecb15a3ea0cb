// The files of their own that the program keeps in the data directory, beside
// the site directory 排名网站.
#pragma once

#include "text/text.h"

namespace qinghe {

extern const char kProxyFileNameUtf8[];   // "代理.txt": the proxies a run may go through
extern const char kNotifyFileNameUtf8[];  // "通知.txt": where digests are sent

// The data directory's file of the given UTF-8 name, for a site directory
// (code page 936): the file beside it.
Text DataFileFor(const Text& siteDirectory, const char* fileNameUtf8);

}  // namespace qinghe
