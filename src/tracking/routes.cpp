#include "tracking/routes.h"

#include "text/charset.h"
#include "text/files.h"
#include "web/proxy.h"

namespace qinghe {

RouteList ReadRoutesText(const Bytes& utf8File, bool direct) {
    RouteList list;
    if (direct)
        list.routes.push_back(DirectRoute());
    const ProxyList proxies = ParseProxyList(utf8File);
    for (const ProxyRoute& proxy : proxies.routes)
        list.routes.push_back({proxy.url, proxy.display});
    for (const ProxyLineError& error : proxies.errors)
        list.problems.push_back(JoinText(Gbk(u8"代理文件"), error.message));
    return list;
}

RouteList LoadRoutes(const Text& file, bool required, bool direct) {
    Bytes content;
    const FileRead read = ReadFile(file, content);
    if (read == FileRead::Read)
        return ReadRoutesText(content, direct);
    RouteList list;
    if (direct)
        list.routes.push_back(DirectRoute());
    if (read == FileRead::Failed)
        list.problems.push_back(
            JoinText(Gbk(u8"代理文件 "), file, Gbk(u8" 无法读取；本次查询不使用代理")));
    else if (required)
        list.problems.push_back(
            JoinText(Gbk(u8"代理文件 "), file, Gbk(u8" 不存在；请检查 --proxies 的路径")));
    return list;
}

}  // namespace qinghe
