// CPU time the calling thread spends per HttpClient request over loopback:
// one request at a time, and eight side by side, with a small page and one of
// a result page's size. The server runs on threads of its own and is not
// counted in the CPU time (the wall time includes it).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <string>

#include "support/loopback_server.h"
#include "web/cookie_jar.h"
#include "web/http_client.h"

namespace qinghe::bench {
namespace {

testing::HttpServer& Server() {
    static testing::HttpServer* server = [] {
        auto* s = new testing::HttpServer;
        s->routes().set_tcp_nodelay(true);  // no Nagle wait on the small answers
        s->routes().Get("/page", [](const httplib::Request& req, httplib::Response& res) {
            const std::size_t size = std::stoul(req.get_param_value("size"));
            res.set_header("Set-Cookie", "BAIDUID=0123456789ABCDEF:FG=1; path=/");
            res.set_content(std::string(size, 'x'), "text/html");
        });
        s->Start();
        return s;
    }();
    return *server;
}

void RunBatch(HttpClient& client, CookieJar& jar, const std::string& url, int parallel) {
    QEventLoop loop;
    int left = parallel;
    for (int i = 0; i < parallel; ++i) {
        HttpRequest request;
        request.url = Text(url);
        request.headers = "Accept: */*\r\nUser-Agent: bench";
        request.cookies = &jar;
        client.Start(request, [&](HttpResult r) {
            if (r.Failed())
                loop.exit(1);
            if (--left == 0)
                loop.quit();
        });
    }
    if (loop.exec() != 0)
        throw std::runtime_error("request failed");
}

void BM_Request(benchmark::State& state) {
    const int parallel = static_cast<int>(state.range(0));
    const std::string url = Server().Url("/page?size=" + std::to_string(state.range(1)));
    HttpClient client;
    CookieJar jar;
    for (auto _ : state)
        RunBatch(client, jar, url, parallel);
    state.SetItemsProcessed(state.iterations() * parallel);
    state.SetBytesProcessed(state.iterations() * parallel * state.range(1));
}
BENCHMARK(BM_Request)
    ->ArgNames({"parallel", "bytes"})
    ->Args({1, 2 * 1024})
    ->Args({1, 300 * 1024})
    ->Args({8, 2 * 1024})
    ->Args({8, 300 * 1024})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qinghe::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
