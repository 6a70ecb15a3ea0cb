// A PageTransport for window tests that never opens a socket: each request is
// answered from the event loop with the page the test's function gives, or is
// held until the test lets it go.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "query/rank_job.h"

namespace qinghe::testing {

class FakeTransport : public PageTransport {
public:
    // The body for a request's URL; called when the request is answered.
    using Pages = std::function<std::string(const std::string& url)>;

    explicit FakeTransport(Pages pages) : m_pages(std::move(pages)) {}

    std::uint64_t Start(HttpRequest request, Done done) override {
        const std::uint64_t id = ++m_lastId;
        urls.push_back(request.url.str());
        if (onStart)
            onStart(request.url.str());
        m_pending.emplace(id, Pending{request.url.str(), std::move(done)});
        if (!hold)
            QTimer::singleShot(0, [this, id] { Answer(id); });
        return id;
    }
    void Cancel(std::uint64_t id) override {
        if (m_pending.erase(id) > 0)
            ++cancelled;
    }

    // Answers every held request.
    void Release() {
        std::vector<std::uint64_t> ids;
        for (const auto& entry : m_pending)
            ids.push_back(entry.first);
        for (std::uint64_t id : ids)
            Answer(id);
    }
    int InFlight() const { return static_cast<int>(m_pending.size()); }

    bool hold = false;  // requests wait for Release
    std::function<void(const std::string& url)> onStart;
    std::vector<std::string> urls;  // every request's URL, in order
    int cancelled = 0;

private:
    struct Pending {
        std::string url;
        Done done;
    };
    void Answer(std::uint64_t id) {
        const auto it = m_pending.find(id);
        if (it == m_pending.end())
            return;  // cancelled meanwhile
        Pending pending = std::move(it->second);
        m_pending.erase(it);
        HttpResult result;
        result.status = 200;
        result.finalUrl = Text(pending.url);
        result.headers = Text("Content-Type: text/html; charset=utf-8\r\n");
        result.body = Bytes(m_pages(pending.url));
        pending.done(std::move(result));
    }

    Pages m_pages;
    std::map<std::uint64_t, Pending> m_pending;
    std::uint64_t m_lastId = 0;
};

}  // namespace qinghe::testing
