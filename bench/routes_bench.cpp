// The rank job's pacing over several routes: 200 keywords, each five pages of
// 20 results read by the real Baidu engine (the site is never on them, so
// every keyword runs to the end of its range of 100), pauses of 5 to 15 ms,
// and a transport that answers in-process on the next turn of the event loop.
// Reports per route count the wall time against the pacing's ideal (requests
// × mean pause ÷ routes, the goal being within 15 % of it), the CPU time per
// request and the process's peak resident set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "query/engine.h"
#include "query/rank_job.h"
#include "text/charset.h"

namespace qinghe::bench {
namespace {

constexpr int kKeywords = 200;
constexpr int kResultsPerPage = 20;
constexpr int kRange = 100;
constexpr int kPauseMinMs = 5;
constexpr int kPauseMaxMs = 15;

// A classic result page of positions first .. first + count - 1, none of them the site.
std::string ResultPage(int first, int count) {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta http-equiv=\"content-type\" "
        "content=\"text/html;charset=utf-8\"><title>百度搜索</title></head>\n"
        "<body><div id=\"container\">\n";
    for (int position = first; position < first + count; ++position) {
        const std::string id = std::to_string(position);
        const std::string url = "www.filler" + id + ".example/page.html";
        page += "<table cellpadding=\"0\" cellspacing=\"0\" class=\"result\" id=\"" + id +
                "\" ><tr><td class=f><h3 class=\"t\"><a href=\"http://" + url +
                "\" target=\"_blank\">结果 " + id +
                "</a></h3><font size=-1>一段关于这个页面的摘要。<br><span class=\"g\">" + url +
                " 2011-4-12 </span></font></td></tr></table><br>\n";
    }
    return page + "</div></body></html>\n";
}

// Answers every request on the next turn of the event loop with the page its
// offset (pn=) names; the pages are made once.
class InstantTransport : public PageTransport {
public:
    InstantTransport() {
        for (int first = 1; first <= kRange; first += kResultsPerPage)
            m_pages.push_back(ResultPage(first, kResultsPerPage));
    }
    std::uint64_t Start(HttpRequest request, Done done) override {
        const std::uint64_t id = ++m_next;
        ++requests;
        const std::string url = request.url.str();
        const std::size_t pn = url.find("pn=");
        const int offset = pn == std::string::npos ? 0 : std::atoi(url.c_str() + pn + 3);
        HttpResult result;
        result.status = 200;
        result.finalUrl = request.url;
        result.body = Bytes(std::string_view(m_pages[static_cast<std::size_t>(
            std::min(offset / kResultsPerPage, static_cast<int>(m_pages.size()) - 1))]));
        m_pending.insert(id);
        QTimer::singleShot(0, &m_context, [this, id, result = std::move(result), done]() mutable {
            if (m_pending.erase(id) > 0)
                done(std::move(result));
        });
        return id;
    }
    void Cancel(std::uint64_t id) override { m_pending.erase(id); }

    int requests = 0;

private:
    std::vector<std::string> m_pages;
    std::set<std::uint64_t> m_pending;
    std::uint64_t m_next = 0;
    QObject m_context;
};

class EndOfRun : public RunObserver {
public:
    explicit EndOfRun(QEventLoop& loop) : m_loop(loop) {}
    void ResultSettled(int, EngineId, const KeywordResult& result) override {
        notRanked += result.outcome == Outcome::NotRanked ? 1 : 0;
    }
    void RunEnded(JobEnd, bool) override { m_loop.quit(); }
    int notRanked = 0;

private:
    QEventLoop& m_loop;
};

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

void BM_RankJobOverRoutes(benchmark::State& state) {
    const int routeCount = static_cast<int>(state.range(0));
    RunPlan plan;
    plan.site = Text("www.target.example");
    for (int k = 0; k < kKeywords; ++k)
        plan.keywords.push_back(Text("keyword" + std::to_string(k)));
    plan.range = kRange;
    JobSettings settings;
    settings.routes.clear();
    for (int r = 0; r < routeCount; ++r)
        settings.routes.push_back({Text("http://10.0.0." + std::to_string(r + 1) + ":3128"),
                                   Text("http://10.0.0." + std::to_string(r + 1) + ":3128")});
    settings.hosts[EngineId::Baidu] = Text("127.0.0.1:1");
    settings.pauseMinMs = kPauseMinMs;
    settings.pauseMaxMs = kPauseMaxMs;

    double wall = 0;
    double cpu = 0;
    int requests = 0;
    int settled = 0;
    for (auto _ : state) {
        RunModel model(plan);
        InstantTransport transport;
        QEventLoop loop;
        EndOfRun observer(loop);
        RankJob job(model, settings, transport, observer);
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        job.Start();
        loop.exec();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        wall += seconds;
        cpu += ProcessCpuSeconds() - cpuBefore;
        requests += transport.requests;
        settled += observer.notRanked;
    }
    const double runs = static_cast<double>(state.iterations());
    // Each request of a route is followed by a pause before the route's next one.
    const double ideal = requests / runs * (kPauseMinMs + kPauseMaxMs) / 2.0 / 1000.0 / routeCount;
    state.counters["requests"] = requests / runs;
    state.counters["settled"] = settled / runs;
    state.counters["wall_s"] = wall / runs;
    state.counters["ideal_s"] = ideal;
    state.counters["over_ideal_pct"] = (wall / runs / ideal - 1.0) * 100.0;
    state.counters["cpu_us_per_request"] = cpu / requests * 1e6;
    state.counters["peak_rss_MiB"] = PeakRssMiB();
}

BENCHMARK(BM_RankJobOverRoutes)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qinghe::bench

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
