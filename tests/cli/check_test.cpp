// A check run through the library in this process, where the program's streams
// are files the test reads: the progress on a terminal and a history file that
// cannot be used.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli/cli.h"
#include "support/search_server.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe::testing {
namespace {

std::string ReadAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

class LibraryCheckTest : public ::testing::Test {
protected:
    LibraryCheckTest() : m_out(std::tmpfile()), m_err(std::tmpfile()) {
        const std::filesystem::path sites = m_data.path() / "排名网站";
        std::filesystem::create_directories(sites);
        std::ofstream(sites / "www.site.com.txt", std::ios::binary)
            << "firefox##" << Gbk(u8"天气").str() << "##";
        m_engine.Place("firefox", 3, "www.site.com/");
        m_server.Start();
        m_environment.out = m_out;
        m_environment.err = m_err;
        m_environment.historyFile = [this](const Text&) {
            return Gbk(std::string_view((m_data.path() / "排名历史.db").string()));
        };
    }
    ~LibraryCheckTest() override {
        std::fclose(m_out);
        std::fclose(m_err);
    }

    int Check() {
        const CommandLine line =
            ParseCommandLine({"check", "www.site.com", "--data-dir", m_data.path().string(),
                              "--search-host=" + m_server.host()});
        EXPECT_TRUE(line.error.empty()) << line.error.str();
        return RunCliCommand(line, m_environment);
    }

    TempDir m_data;
    SearchEngine m_engine;
    SearchServer m_server{[this](const httplib::Request& req) { return m_engine(req); }};
    std::FILE* m_out;
    std::FILE* m_err;
    CliEnvironment m_environment;
};

TEST_F(LibraryCheckTest, OnATerminalTheProgressLineCountsTheResultsAndClearsItself) {
    m_environment.progress = true;

    EXPECT_EQ(Check(), kExitOk);

    const std::string err = ReadAll(m_err);
    EXPECT_NE(err.find("www.site.com  搜索关键词排名中....（已完成 0/2，线路 1 工作 / 0 冷却 / 0 "
                       "停用，预计还需 "),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("已完成 1/2"), std::string::npos) << err;
    EXPECT_EQ(err.find("已完成 2/2"), std::string::npos) << "no line once every result is in";
    // Every drawing starts on a cleared line and the last thing is a clearing,
    // so the rows on standard output and the shell's prompt start clean.
    EXPECT_EQ(err.find('\n'), std::string::npos);
    EXPECT_EQ(err.substr(err.size() - 4), "\r\033[K");
    EXPECT_NE(ReadAll(m_out).find("天气"), std::string::npos);
}

TEST_F(LibraryCheckTest, AHistoryThatCannotBeWrittenIsSaidOnceAndCostsNothingElse) {
    // A directory where the history file would be.
    std::filesystem::create_directory(m_data.path() / "排名历史.db");

    EXPECT_EQ(Check(), kExitOk);

    const std::string err = ReadAll(m_err);
    EXPECT_EQ(err.find("qinghe-rank: 排名历史无法保存"), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    const std::string out = ReadAll(m_out);
    EXPECT_NE(out.find("3 "), std::string::npos) << out;
    EXPECT_NE(out.find("100名以后 :("), std::string::npos) << out;
}

}  // namespace
}  // namespace qinghe::testing
