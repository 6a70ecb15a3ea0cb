#include "tracking/data_files.h"

#include <string>

#include "text/charset.h"
#include "text/files.h"

namespace qinghe {

const char kProxyFileNameUtf8[] = "\xE4\xBB\xA3\xE7\x90\x86.txt";
const char kNotifyFileNameUtf8[] = "\xE9\x80\x9A\xE7\x9F\xA5.txt";

Text DataFileFor(const Text& siteDirectory, const char* fileNameUtf8) {
    const std::string& path = siteDirectory.str();
    std::size_t end = path.size();
    while (end > 1 && path.compare(end - kPathSeparator.size(), kPathSeparator.size(),
                                   kPathSeparator.str()) == 0)
        end -= kPathSeparator.size();  // "a/排名网站/" is "a/排名网站"
    const std::size_t cut = end == 0 ? std::string::npos : path.rfind(kPathSeparator.str(), end - 1);
    const Text name = Gbk(std::string_view(fileNameUtf8));
    if (cut == std::string::npos)
        return name;  // a relative site directory: its parent is the current one
    return JoinText(Text(path.substr(0, cut)), kPathSeparator, name);
}

}  // namespace qinghe
