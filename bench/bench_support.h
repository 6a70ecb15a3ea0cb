// Shared by the window benchmarks: a throw-away program directory with its site
// folder, and the main that runs the benchmarks inside a QApplication.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "store/site_store.h"
#include "text/charset.h"
#include "text/files.h"

namespace qinghe::bench {

// A fresh program directory under the system's temporary directory, with an
// empty site folder; removed on scope exit.
class ProgramDir {
public:
    ProgramDir() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("qinghe-bench-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(sites());
    }
    ~ProgramDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    ProgramDir(const ProgramDir&) = delete;
    ProgramDir& operator=(const ProgramDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path sites() const { return m_path / std::filesystem::path(u8"排名网站"); }
    // The site folder as the window takes it.
    Text siteText() const {
        return JoinText(Text(m_path.string()), kPathSeparator, kSiteDirectoryName);
    }
    // Writes the site file of `site` (without ".txt") with the raw bytes given.
    void write(const std::string& site, const std::string& bytes) const {
        std::ofstream(sites() / (site + ".txt"), std::ios::binary) << bytes;
    }

private:
    std::filesystem::path m_path;
};

// Runs the benchmarks named on the command line with a QApplication alive, on
// the offscreen platform unless QT_QPA_PLATFORM says else. The windows read and
// write Qt's settings of a test place, never the user's.
inline int RunInApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace qinghe::bench
