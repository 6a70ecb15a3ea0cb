#include "web/http_client.h"

#include <curl/curl.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/cookie_jar.h"
#include "web/curl_headers.h"
#include "web/transfer_error.h"
#include "web/web_request.h"

// libcurl's multi "socket" interface on the Qt event loop. libcurl says which
// sockets to watch (CURLMOPT_SOCKETFUNCTION: a read and a write QSocketNotifier
// per socket) and when it next needs to be called (CURLMOPT_TIMERFUNCTION: one
// single-shot QTimer); each notifier or the timer calls
// curl_multi_socket_action, and finished transfers are collected after it.
//
// Redirects are followed here, not by libcurl, so that each response's
// Set-Cookie lines reach the jar under the URL that set them and the next
// request carries them: the easy handle leaves the multi handle, gets the new
// URL and a new header list, and goes back in. The whole request, all its hops,
// keeps one deadline of 4 T.
//
// Time-outs as in WebRequest: T covers connecting (CURLOPT_CONNECTTIMEOUT_MS)
// and each stall (CURLOPT_LOW_SPEED_TIME with a limit of one byte a second),
// and the whole request gets 4 T (CURLOPT_TIMEOUT_MS, shrunk at each hop).
//
// No Accept-Encoding is sent and nothing is decoded, as in WebRequest.
//
// Callbacks may start, cancel, or destroy the client: a done callback is only
// ever called from a fresh stack (after curl_multi_socket_action returned) and
// nothing of the client is touched after it returns once the client is gone.

namespace qinghe {

namespace {

constexpr int kDefaultTimeoutSeconds = 15;
constexpr int kMaxRedirects = 10;

using Clock = std::chrono::steady_clock;

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpClient::Impl {
    struct Transfer {
        TransferId id = 0;
        CURL* easy = nullptr;
        HttpRequest request;
        Done done;
        std::unique_ptr<curl_slist, SlistFree> headerList;
        Text url;  // of the hop under way
        std::string body;
        std::vector<Text> headerLines;
        std::size_t headerBytes = 0;
        bool tooLarge = false;
        int redirects = 0;
        Clock::time_point deadline;
        Text setupError;  // why a hop could not go on, when libcurl had no error
    };

    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    Impl() {
        InitialiseCurlOnce();
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Impl::OnSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Impl::OnTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_context,
                         [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    }

    ~Impl() {
        CancelAll();
        curl_multi_cleanup(m_multi);
        m_watches.clear();
        *m_alive = false;
    }

    // --- libcurl callbacks -------------------------------------------------

    static int OnSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        auto* self = static_cast<Impl*>(user);
        if (what == CURL_POLL_REMOVE) {
            self->Unwatch(socket);
            return 0;
        }
        Watch& watch = self->m_watches[socket];
        self->Want(watch.read, socket, QSocketNotifier::Read,
                   what == CURL_POLL_IN || what == CURL_POLL_INOUT, CURL_CSELECT_IN);
        self->Want(watch.write, socket, QSocketNotifier::Write,
                   what == CURL_POLL_OUT || what == CURL_POLL_INOUT, CURL_CSELECT_OUT);
        return 0;
    }

    static int OnTimer(CURLM*, long timeoutMs, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (timeoutMs < 0) {
            self->m_timer.stop();
        } else {
            self->m_timer.start(static_cast<int>(std::min<long>(timeoutMs, INT_MAX)));
        }
        return 0;
    }

    static std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {  // a new response: 1xx or auth retries before
            t->headerLines.clear();
            t->headerBytes = 0;
            t->body.clear();
            return n;
        }
        if (line.empty())
            return n;
        t->headerBytes += line.size() + 2;
        if (t->headerBytes > kMaxResponseHeaderBytes) {
            t->tooLarge = true;
            return 0;
        }
        if (line.find('\0') == std::string_view::npos)
            t->headerLines.emplace_back(line);
        return n;
    }

    static std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        if (n > kMaxResponseBodyBytes - t->body.size()) {
            t->tooLarge = true;
            return 0;
        }
        t->body.append(data, n);
        return n;
    }

    // --- sockets and the timer ---------------------------------------------

    void Want(std::unique_ptr<QSocketNotifier>& notifier, curl_socket_t socket,
              QSocketNotifier::Type type, bool wanted, int event) {
        if (!wanted) {
            if (notifier)
                notifier->setEnabled(false);
            return;
        }
        if (!notifier) {
            // A child of the context, so one handed to deleteLater goes with it.
            notifier = std::make_unique<QSocketNotifier>(socket, type, &m_context);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, &m_context,
                             [this, socket, event] { Act(socket, event); });
        }
        notifier->setEnabled(true);
    }

    // The notifiers may be the ones whose signal is being delivered right now;
    // they are disabled at once and deleted once the event loop is back.
    void Unwatch(curl_socket_t socket) {
        const auto it = m_watches.find(socket);
        if (it == m_watches.end())
            return;
        for (auto* notifier : {&it->second.read, &it->second.write}) {
            if (*notifier) {
                (*notifier)->setEnabled(false);
                QObject::disconnect(notifier->get(), nullptr, &m_context, nullptr);
                notifier->release()->deleteLater();
            }
        }
        m_watches.erase(it);
    }

    void Act(curl_socket_t socket, int events) {
        int running = 0;
        curl_multi_socket_action(m_multi, socket, events, &running);
        Collect();
    }

    // Finishes what libcurl reports done, one transfer at a time: a callback may
    // cancel other transfers or destroy the client.
    void Collect() {
        const std::shared_ptr<bool> alive = m_alive;
        int left = 0;
        while (const CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            Transfer* t = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
            if (t == nullptr || !m_transfers.contains(t->id))
                continue;
            curl_multi_remove_handle(m_multi, easy);
            if (FollowRedirect(*t, code))
                continue;
            Finish(t->id, Result(*t, code));
            if (!*alive)
                return;
        }
    }

    // --- transfers ---------------------------------------------------------

    TransferId Start(HttpRequest request, Done done) {
        auto owned = std::make_unique<Transfer>();
        Transfer& t = *owned;
        t.id = ++m_lastId;
        t.request = std::move(request);
        t.done = std::move(done);
        t.url = t.request.url;
        const int seconds =
            t.request.timeoutSeconds < 1 ? kDefaultTimeoutSeconds : t.request.timeoutSeconds;
        const auto limit = std::chrono::seconds(seconds);
        t.deadline = Clock::now() + 4 * limit;
        m_transfers.emplace(t.id, std::move(owned));

        t.easy = curl_easy_init();
        if (t.easy == nullptr || !Configure(t, seconds) || !Launch(t)) {
            // Reported from the event loop like every other outcome.
            const TransferId id = t.id;
            QTimer::singleShot(0, &m_context, [this, id] {
                const auto it = m_transfers.find(id);
                if (it == m_transfers.end())
                    return;
                HttpResult result;
                result.error = TransferErrorText({.code = CURLE_FAILED_INIT});
                Finish(id, std::move(result));
            });
        }
        return t.id;
    }

    bool Configure(Transfer& t, int seconds) {
        CURL* h = t.easy;
        bool ok = true;
        const auto set = [&](CURLoption option, auto value) {
            if (curl_easy_setopt(h, option, value) != CURLE_OK)
                ok = false;
        };
        set(CURLOPT_PRIVATE, static_cast<void*>(&t));
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxResponseBodyBytes));
        set(CURLOPT_HEADERFUNCTION, &Impl::OnHeaderLine);
        set(CURLOPT_HEADERDATA, static_cast<void*>(&t));
        set(CURLOPT_WRITEFUNCTION, &Impl::OnBodyData);
        set(CURLOPT_WRITEDATA, static_cast<void*>(&t));
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_HTTPGET, 1L);
        set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(seconds) * 1000L);
        set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(seconds));
        if (!t.request.proxy.empty()) {
            set(CURLOPT_PROXY, t.request.proxy.c_str());
            // A route named by the caller is taken for every host: no_proxy in
            // the environment must not send a request around it.
            set(CURLOPT_NOPROXY, "");
        }
        return ok;
    }

    // Sets the hop's URL, cookies, headers and remaining time, and hands the
    // handle to libcurl.
    bool Launch(Transfer& t) {
        CURL* h = t.easy;
        t.body.clear();
        t.headerLines.clear();
        t.headerBytes = 0;
        curl_slist* list = nullptr;
        bool ok = true;
        if (t.request.cookies != nullptr) {
            const Text cookies = t.request.cookies->CookiesFor(t.url);
            if (!cookies.empty())
                ok = AppendHeader(list, "Cookie", JoinText(" ", cookies));
        }
        ok = AppendHeaderBlock(list, t.request.headers) && ok;
        t.headerList.reset(list);
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(t.deadline - Clock::now());
        ok = ok && curl_easy_setopt(h, CURLOPT_URL, t.url.c_str()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.headerList.get()) == CURLE_OK &&
             curl_easy_setopt(h, CURLOPT_TIMEOUT_MS,
                              static_cast<long>(std::max<std::int64_t>(1, remaining.count()))) ==
                 CURLE_OK;
        return ok && curl_multi_add_handle(m_multi, h) == CURLM_OK;
    }

    TextArray HopHeaders(const Transfer& t) const {
        TextArray lines;
        for (const Text& line : t.headerLines)
            lines.Append(line);
        return lines;
    }

    // Stores the hop's cookies; true when the transfer went on to the next hop.
    bool FollowRedirect(Transfer& t, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        if (code == CURLE_OK && t.request.cookies != nullptr)
            t.request.cookies->StoreFromResponse(t.url, HopHeaders(t));
        if (code != CURLE_OK || !IsRedirect(status))
            return false;
        char* next = nullptr;
        if (curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || next == nullptr)
            return false;
        if (t.redirects >= kMaxRedirects) {
            t.setupError = TransferErrorText({.code = CURLE_TOO_MANY_REDIRECTS});
            return false;
        }
        ++t.redirects;
        t.url = Text(next);
        if (Launch(t))
            return true;
        t.setupError = TransferErrorText({.code = CURLE_FAILED_INIT});
        return false;
    }

    HttpResult Result(Transfer& t, CURLcode code) {
        HttpResult r;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &r.status);
        long connectCode = 0;
        curl_easy_getinfo(t.easy, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        long proxyError = CURLPX_OK;
        curl_easy_getinfo(t.easy, CURLINFO_PROXY_ERROR, &proxyError);
        if (r.status != 0) {
            char* effective = nullptr;
            if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK &&
                effective != nullptr) {
                r.finalUrl = Text(effective);
            }
            std::string joined;
            for (const Text& line : t.headerLines) {
                if (!joined.empty())
                    joined += "\r\n";
                joined += line.str();
            }
            r.headers = Text(std::move(joined));
            r.body = Bytes(std::string_view(t.body));
        }
        if (!t.setupError.empty()) {
            r.error = t.setupError;
            return r;
        }
        r.error = TransferErrorText({.code = code,
                                     .status = r.status,
                                     .proxyStatus = connectCode,
                                     .proxyError = static_cast<CURLproxycode>(proxyError),
                                     .viaProxy = !t.request.proxy.empty(),
                                     .emptyBody = t.body.empty(),
                                     .tooLarge = t.tooLarge});
        return r;
    }

    // Forgets the transfer, then calls its callback: by then a Cancel of the id
    // does nothing and the client may be destroyed.
    void Finish(TransferId id, HttpResult result) {
        const auto it = m_transfers.find(id);
        if (it == m_transfers.end())
            return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        m_transfers.erase(it);
        Done done = std::move(t->done);
        Release(*t);
        t.reset();
        if (done)
            done(std::move(result));
    }

    void Release(Transfer& t) {
        if (t.easy != nullptr) {
            curl_multi_remove_handle(m_multi, t.easy);
            curl_easy_cleanup(t.easy);
            t.easy = nullptr;
        }
    }

    void Cancel(TransferId id) {
        const auto it = m_transfers.find(id);
        if (it == m_transfers.end())
            return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        m_transfers.erase(it);
        Release(*t);
    }

    void CancelAll() {
        while (!m_transfers.empty())
            Cancel(m_transfers.begin()->first);
    }

    CURLM* m_multi = nullptr;
    QObject m_context;  // receives the notifiers' and the timer's signals
    QTimer m_timer;
    std::map<curl_socket_t, Watch> m_watches;
    std::map<TransferId, std::unique_ptr<Transfer>> m_transfers;
    TransferId m_lastId = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

HttpClient::HttpClient() : m_impl(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() = default;

HttpClient::TransferId HttpClient::Start(HttpRequest request, Done done) {
    return m_impl->Start(std::move(request), std::move(done));
}

void HttpClient::Cancel(TransferId id) {
    m_impl->Cancel(id);
}

void HttpClient::CancelAll() {
    m_impl->CancelAll();
}

int HttpClient::ActiveTransfers() const {
    return static_cast<int>(m_impl->m_transfers.size());
}

}  // namespace qinghe
