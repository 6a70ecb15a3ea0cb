// Start-up: the command line is read once; a windowless command runs without
// any display; otherwise the program's directory becomes the current
// directory, the keyword array is created empty, the window is created
// centred, its created event fills it, and the window's events are processed
// until it is closed.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/images.h"
#include "app/main_window.h"
#include "cli/cli.h"
#include "cli/output.h"
#include "store/site_store.h"
#include "text/charset.h"
#include "text/files.h"
#include "text/text.h"
#include "tracking/command_line.h"
#include "tracking/history_recorder.h"

#if __has_include("app/data_location.h")
#include "app/data_location.h"
#define QINGHE_HAVE_DATA_LOCATION 1
#endif

namespace {

// Where the site files live.
qinghe::Text SiteDirectory() {
#ifdef QINGHE_HAVE_DATA_LOCATION
    return qinghe::ChooseSiteDirectory();
#else
    return qinghe::JoinText(qinghe::RunDirectory(), qinghe::kPathSeparator,
                            qinghe::kSiteDirectoryName);
#endif
}

std::vector<std::string> Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Whether Qt can open a window here: a display server is named, or a platform
// that needs none was chosen.
bool HasDisplay() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr) {
        const std::string_view name(platform);
        if (name.starts_with("offscreen") || name.starts_with("minimal") ||
            name.starts_with("vnc") || name.starts_with("linuxfb") || name.starts_with("eglfs"))
            return true;
    }
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

int main(int argc, char** argv) {
    const qinghe::CommandLine line = qinghe::ParseCommandLine(Arguments(argc, argv));
    if (line.command == qinghe::Command::WriteIcons && line.error.empty()) {
        if (qinghe::WriteIcons(QString::fromStdString(line.iconDirectory)))
            return 0;
        qinghe::PrintMessage(stderr, qinghe::JoinText(qinghe::Gbk(u8"无法把图标写入目录 "),
                                                      qinghe::Gbk(line.iconDirectory)));
        return 1;
    }
    // The windowless commands, help and usage errors need no display and make
    // no QApplication.
    if (qinghe::NeedsNoWindow(line)) {
        qinghe::CliEnvironment environment;
        environment.progress = ::isatty(STDERR_FILENO) == 1;
        environment.siteDirectory = SiteDirectory;
        environment.historyFile = qinghe::HistoryFileFor;
        return qinghe::RunCliCommand(line, environment);
    }
    if (!HasDisplay()) {
        qinghe::PrintMessage(
            stderr, qinghe::Gbk(u8"没有可用的显示器，无法打开窗口；在没有显示器的机器上（例如经 SSH）"
                                u8"请用 qinghe-rank check 网站 查询排名，qinghe-rank --help 查看全部命令"));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qinghe-rank"));
    QApplication::setDesktopFileName(QStringLiteral("qinghe-rank"));

    qinghe::SetCurrentDirectoryTo(qinghe::RunDirectory());
    qinghe::TextArray keywordArray;
    qinghe::WindowOptions options;
    options.searchHosts = line.searchHosts;
    qinghe::MainWindow window(keywordArray, SiteDirectory(), options);
    window.OnCreated();
    window.show();
    return QApplication::exec();
}
