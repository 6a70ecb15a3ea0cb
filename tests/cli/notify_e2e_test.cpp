// Notifications of a check end to end: the real program as a child process,
// a loopback search engine, and a webhook stand-in named in 通知.txt that
// records what is posted to it.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "child_program.h"
#include "json_value.h"
#include "support/loopback_server.h"
#include "support/search_server.h"
#include "support/test_data.h"

namespace qinghe::testing {
namespace {

constexpr const char* kSite = "www.site.com";

// Answers every POST to /hook with the status set, and records it.
class Webhook {
public:
    Webhook() {
        m_http.routes().Post("/hook", [this](const httplib::Request&, httplib::Response& res) {
            res.status = m_status.load();
            res.set_content("{}", "application/json");
        });
        m_http.Start();
    }
    void AnswerWith(int status) { m_status = status; }
    std::string Url() const { return m_http.Url("/hook"); }
    std::vector<std::string> Bodies() const {
        std::vector<std::string> bodies;
        for (const RecordedRequest& r : m_http.Requests()) {
            if (r.method == "POST")
                bodies.push_back(r.body);
        }
        return bodies;
    }

private:
    std::atomic<int> m_status{200};
    HttpServer m_http;
};

class NotifyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // k1 stands at 12 in the first run and at 7 in every later one; k2 nowhere.
        m_server = std::make_unique<SearchServer>([this](const httplib::Request& req) {
            SearchEngine engine;
            engine.Place("k1", m_runs.load() == 0 ? 12 : 7, std::string(kSite) + "/a.html");
            return engine(req);
        });
        m_server->Start();
        WriteSiteFile(m_data.path(), kSite, {"k1", "k2"});
        std::ofstream(m_data.path() / "通知.txt", std::ios::binary)
            << "# the team's webhook\nwebhook " << m_hook.Url() << "\n";
    }
    ChildResult Check(std::vector<std::string> extra) {
        std::vector<std::string> args = {"check", kSite, "--data-dir", m_data.path().string(),
                                         "--search-host=" + m_server->host()};
        args.insert(args.end(), extra.begin(), extra.end());
        ChildResult r = RunProgram(args);
        ++m_runs;
        return r;
    }

    TempDir m_data;
    Webhook m_hook;
    std::atomic<int> m_runs{0};
    std::unique_ptr<SearchServer> m_server;
};

// The last line of the JSON output is {"digest":…}; the webhook gets its value.
std::string DigestOf(const std::string& out) {
    const std::vector<std::string> lines = Lines(out);
    const std::string prefix = "{\"digest\":";
    if (lines.empty() || lines.back().rfind(prefix, 0) != 0)
        return {};
    return lines.back().substr(prefix.size(), lines.back().size() - prefix.size() - 1);
}

TEST_F(NotifyTest, EachRunPostsItsDigestOnce) {
    const ChildResult first = Check({"--format", "json"});
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(first.err, "");
    ASSERT_EQ(m_hook.Bodies().size(), 1u);
    EXPECT_EQ(m_hook.Bodies()[0], DigestOf(first.out)) << first.out;

    const ChildResult second = Check({"--format", "json"});
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    const std::vector<std::string> bodies = m_hook.Bodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[1], DigestOf(second.out)) << second.out;

    // What the first run found new, the second saw rise.
    const std::optional<JsonValue> before = JsonReader::Parse(bodies[0]);
    const std::optional<JsonValue> after = JsonReader::Parse(bodies[1]);
    ASSERT_TRUE(before && after);
    EXPECT_EQ((*before)["site"].string, kSite);
    EXPECT_EQ((*before)["counts"]["entered"].number, 1);
    EXPECT_EQ((*before)["counts"]["unchanged"].number, 1);
    EXPECT_EQ((*after)["counts"]["rose"].number, 1);
    EXPECT_EQ((*after)["counts"]["entered"].number, 0);
    ASSERT_EQ((*after)["moves"].array.size(), 1u);
    const JsonValue& move = (*after)["moves"].array[0];
    EXPECT_EQ(move["keyword"].string, "k1");
    EXPECT_EQ(move["old"].number, 12);
    EXPECT_EQ(move["new"].number, 7);
    EXPECT_EQ(move["change"].number, 5);
}

TEST_F(NotifyTest, TheTextOutputEndsWithTheDigestItSent) {
    Check({});
    const ChildResult r = Check({});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_NE(r.out.find("上升 1，下降 0"), std::string::npos) << r.out;
    // The change in k1's row, and again among the digest's moves.
    std::size_t changes = 0;
    for (const std::string& line : Lines(r.out))
        changes += line.find("12 → 7 ↑5") != std::string::npos ? 1 : 0;
    EXPECT_EQ(changes, 2u) << r.out;
    EXPECT_EQ(m_hook.Bodies().size(), 2u);
}

TEST_F(NotifyTest, NoNotifySendsNothing) {
    const ChildResult r = Check({"--no-notify", "--format", "json"});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_FALSE(DigestOf(r.out).empty());  // the digest is still told
    EXPECT_TRUE(m_hook.Bodies().empty());
}

TEST_F(NotifyTest, ATargetFileNamedOnTheCommandLineReplacesTheDataDirectorysOwn) {
    Webhook other;
    const std::filesystem::path file = m_data.path() / "other-targets.txt";
    std::ofstream(file, std::ios::binary) << "webhook " << other.Url() << "\n";

    const ChildResult r = Check({"--notify", file.string()});

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(other.Bodies().size(), 1u);
    EXPECT_TRUE(m_hook.Bodies().empty());
}

TEST_F(NotifyTest, AFailingWebhookIsSaidAndLeavesTheExitStatus) {
    m_hook.AnswerWith(503);

    const ChildResult r = Check({"--format", "json"});

    EXPECT_EQ(r.exitStatus, 0);
    const std::vector<std::string> said = Lines(r.err);
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_NE(said[0].find("HTTP 503"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("失败"), std::string::npos) << said[0];
    EXPECT_EQ(m_hook.Bodies().size(), 3u);  // the first try and two more
    // The rows and the digest are all there, and the run's results were kept.
    EXPECT_EQ(Lines(r.out).size(), 3u) << r.out;
    const ChildResult history =
        RunProgram({"history", kSite, "--format", "json", "--data-dir", m_data.path().string()});
    EXPECT_EQ(Lines(history.out).size(), 2u) << history.out;
}

}  // namespace
}  // namespace qinghe::testing
