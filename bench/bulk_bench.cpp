// Many keywords at once with large data, in the real window on the offscreen
// platform (unless QT_QPA_PLATFORM says else): 10 000 new keywords added in one
// go to a site of 100 000, the list reloaded and painted; and every row of a
// list of 100 000 with results and tooltips copied to the clipboard or exported
// to a CSV file.
#include <benchmark/benchmark.h>

#include <QClipboard>
#include <QComboBox>
#include <QTableView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "app/bulk_keywords_dialog.h"
#include "app/keyword_list_actions.h"
#include "app/main_window.h"
#include "bench_support.h"
#include "store/site_store.h"
#include "text/charset.h"
#include "text/files.h"

namespace {

using qinghe::MainWindow;
using qinghe::Text;
using qinghe::TextArray;
using qinghe::bench::ProgramDir;

constexpr int kKeywords = 100000;
constexpr int kNewKeywords = 10000;

// Keywords as users type them: a two-byte word and a number (GBK "关键词").
std::string ManyKeywords(int n) {
    std::string content;
    for (int i = 1; i <= n; ++i)
        content += qinghe::Gbk(u8"关键词").str() + std::to_string(i) + "##";
    return content;
}

struct BigSite {
    ProgramDir dir;
    TextArray keywords;
    std::unique_ptr<MainWindow> window;
    std::string content = ManyKeywords(kKeywords);

    BigSite() {
        dir.write("big.example", content);
        window = std::make_unique<MainWindow>(keywords, dir.siteText());
        window->OnCreated();
        window->show();
        QCoreApplication::processEvents();
        Pick();
    }
    QTableView* list() {
        return window->findChild<QTableView*>(QStringLiteral("超级列表框_关键词排名"));
    }
    // Picks the site as the user does and waits until the rows are painted.
    void Pick() {
        auto* sites = window->findChild<QComboBox*>(QStringLiteral("组合框_网站列表"));
        sites->setCurrentIndex(0);
        emit sites->activated(0);
        Paint();
    }
    void Paint() {
        QCoreApplication::processEvents();
        list()->viewport()->repaint();
    }
    int rows() { return list()->model()->rowCount(); }
    // Results as a query and the history leave them: every row ranked, with
    // its landing pages and the change in the tooltip.
    void FillResults() {
        const Text kToolTipRest =
            qinghe::Gbk(u8"\n17 big.example/b\n上次 2026-12-10 5 → 3，上升 2");
        for (int row = 0; row < kKeywords; ++row) {
            window->WriteCell(row, qinghe::kColumnRank, "3 17 ");
            window->WriteCellToolTip(
                row, qinghe::kColumnRank,
                qinghe::JoinText("3 https://big.example/a/", std::to_string(row), kToolTipRest));
        }
        Paint();
    }
};

void BM_BulkAdd10kTo100k(benchmark::State& state) {
    BigSite site;
    QString lines;
    for (int i = 1; i <= kNewKeywords; ++i)
        lines += QStringLiteral("新关键词") + QString::number(i) + QLatin1Char('\n');
    qinghe::KeywordListActions& actions = site.window->keywordListActions();
    for (auto _ : state) {
        state.PauseTiming();
        site.dir.write("big.example", site.content);
        site.Pick();
        actions.OpenBulkDialog(lines);
        state.ResumeTiming();
        // OK: the lines are split, added in one write, and the list is reloaded.
        emit actions.bulkDialog()->submitted();
        site.Paint();
    }
    if (site.rows() != kKeywords + kNewKeywords)
        state.SkipWithError("keywords not added");
}
BENCHMARK(BM_BulkAdd10kTo100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_CopyAll100k(benchmark::State& state) {
    BigSite site;
    site.FillResults();
    QAction* copyAll = site.window->keywordListActions().copyAllAction();
    for (auto _ : state)
        copyAll->trigger();
    if (QGuiApplication::clipboard()->text().count(QLatin1Char('\n')) != kKeywords + 1)
        state.SkipWithError("rows not copied");
}
BENCHMARK(BM_CopyAll100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Export100k(benchmark::State& state) {
    BigSite site;
    site.FillResults();
    qinghe::KeywordListActions& actions = site.window->keywordListActions();
    const QString file = QString::fromStdString((site.dir.path() / "export.csv").string());
    for (auto _ : state) {
        actions.QueueFileName(file);
        actions.exportAction()->trigger();
    }
    if (std::filesystem::file_size(site.dir.path() / "export.csv") < 100u * kKeywords)
        state.SkipWithError("rows not exported");
}
BENCHMARK(BM_Export100k)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return qinghe::bench::RunInApplication(argc, argv);
}
