#include "report/report_pdf.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "history/history_store.h"
#include "text/charset.h"

namespace qinghe {

const char kReportFontFile[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

namespace {

constexpr int kDpi = 300;
constexpr double kPageWidthMm = 210, kPageHeightMm = 297;
constexpr double kMarginMm = 16, kFooterMm = 14;
constexpr int kChartLines = 10;

double Mm(double mm) {
    return mm * kDpi / 25.4;
}

QString Q(const Text& text) {
    return QString::fromUtf8(AnsiToUtf8(text).str());
}
QString Q(const char8_t* utf8) {
    return QString::fromUtf8(reinterpret_cast<const char*>(utf8));
}
Text ToGbk(const QString& s) {
    return Gbk(std::string_view(s.toUtf8().toStdString()));
}
QString Date(std::int64_t t) {
    return Q(LocalDateText(t));
}

const QColor kInk(0x21, 0x21, 0x21);
const QColor kMuted(0x75, 0x75, 0x75);
const QColor kAccent(0x2e, 0x7d, 0x32);
const QColor kAccentLight(0xe8, 0xf5, 0xe9);
const QColor kRule(0xcf, 0xd8, 0xdc);
const QColor kZebra(0xf6, 0xf8, 0xf7);
const QColor kUp(0x2e, 0x7d, 0x32);
const QColor kDown(0xc6, 0x28, 0x28);
// Ten lines that stay apart in print and for the usual colour blindness.
const QColor kLineColours[kChartLines] = {QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e),
                                          QColor(0x2c, 0xa0, 0x2c), QColor(0xd6, 0x27, 0x28),
                                          QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                          QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f),
                                          QColor(0xbc, 0xbd, 0x22), QColor(0x17, 0xbe, 0xcf)};

QString CellText(const ReportCell& cell, int range) {
    switch (cell.kind) {
        case ReportCellKind::Ranked:
            return QString::number(cell.position);
        case ReportCellKind::NotRanked:
            return Q(u8"%1名外").arg(range);
        default:
            return Q(u8"—");
    }
}

// The address without its scheme: the column is narrow and a client reads the
// host and path.
QString ShortUrl(const Text& url) {
    QString s = Q(url);
    for (const char* scheme : {"https://", "http://"})
        if (s.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return s.mid(static_cast<int>(std::strlen(scheme)));
    return s;
}

struct ChangeLook {
    QString text;
    QColor colour;
};

ChangeLook ChangeOf(const ReportKeyword& k) {
    switch (k.change) {
        case ReportChange::Rose:
            return {Q(u8"↑%1").arg(k.places), kUp};
        case ReportChange::Fell:
            return {Q(u8"↓%1").arg(-k.places), kDown};
        case ReportChange::Unchanged:
            return {Q(u8"持平"), kMuted};
        case ReportChange::Entered:
            return {Q(u8"新进"), kUp};
        case ReportChange::DroppedOut:
            return {Q(u8"跌出"), kDown};
        case ReportChange::None:
            break;
    }
    return {Q(u8"—"), kMuted};
}

struct Column {
    QString title;
    double widthMm;
    Qt::Alignment align;
};

// Lays the report out page by page. It runs twice: once without a painter to
// count the pages, then painting, so every footer can say how many there are.
class Renderer {
public:
    Renderer(const ReportData& data, QPdfWriter& writer, QString family)
        : m_data(data), m_writer(writer), m_family(std::move(family)) {}

    int Run(QPainter* painter, int totalPages) {
        m_painter = painter;
        m_totalPages = totalPages;
        m_page = 1;
        m_y = Mm(kMarginMm);
        TitleBlock();
        Summary();
        Chart();
        KeywordTable();
        if (!m_data.competitors.empty())
            CompetitorTable();
        Footer();
        return m_page;
    }
    bool Failed() const { return m_failed; }

private:
    double Left() const { return Mm(kMarginMm); }
    double Width() const { return Mm(kPageWidthMm - 2 * kMarginMm); }
    double Bottom() const { return Mm(kPageHeightMm - kFooterMm - 4); }

    QFont Font(double points, bool bold = false) const {
        QFont f(m_family);
        f.setPointSizeF(points);
        f.setBold(bold);
        return f;
    }
    QFontMetricsF Metrics(const QFont& f) const { return QFontMetricsF(f, &m_writer); }

    void TextIn(const QRectF& r, int flags, const QString& s, const QFont& f,
                const QColor& c = kInk) {
        if (!m_painter)
            return;
        m_painter->setFont(f);
        m_painter->setPen(c);
        m_painter->drawText(r, flags, s);
    }
    void Fill(const QRectF& r, const QColor& c) {
        if (m_painter)
            m_painter->fillRect(r, c);
    }
    void Rule(double y, const QColor& c = kRule, double widthMm = 0.25) {
        if (!m_painter)
            return;
        m_painter->setPen(QPen(c, Mm(widthMm)));
        m_painter->drawLine(QPointF(Left(), y), QPointF(Left() + Width(), y));
    }

    void Footer() {
        const double y = Mm(kPageHeightMm - kFooterMm);
        Rule(y);
        const QFont f = Font(8);
        const QRectF r(Left(), y + Mm(1.5), Width(), Mm(6));
        TextIn(r, Qt::AlignLeft | Qt::AlignVCenter,
               Q(u8"%1 · %2关键词排名报告").arg(Q(m_data.site), Q(m_data.engineLabel)), f, kMuted);
        TextIn(r, Qt::AlignRight | Qt::AlignVCenter,
               Q(u8"第 %1 页 / 共 %2 页").arg(m_page).arg(m_totalPages), f, kMuted);
    }
    void NewPage() {
        Footer();
        if (m_painter && !m_writer.newPage())
            m_failed = true;
        ++m_page;
        m_y = Mm(kMarginMm);
    }
    void EnsureSpace(double height) {
        if (m_y + height > Bottom())
            NewPage();
    }
    void SectionTitle(const QString& title, double keepWithMm) {
        EnsureSpace(Mm(12 + keepWithMm));
        m_y += Mm(4);
        const QRectF bar(Left(), m_y + Mm(1), Mm(1.2), Mm(5));
        Fill(bar, kAccent);
        TextIn(QRectF(Left() + Mm(3), m_y, Width(), Mm(7)), Qt::AlignLeft | Qt::AlignVCenter, title,
               Font(13, true));
        m_y += Mm(9);
    }

    void TitleBlock() {
        const QRectF band(Left(), m_y, Width(), Mm(26));
        Fill(band, kAccent);
        TextIn(band.adjusted(Mm(6), Mm(3), -Mm(6), -Mm(12)), Qt::AlignLeft | Qt::AlignVCenter,
               Q(u8"关键词排名报告"), Font(22, true), Qt::white);
        TextIn(band.adjusted(Mm(6), Mm(15), -Mm(6), -Mm(3)), Qt::AlignLeft | Qt::AlignVCenter,
               Q(m_data.site), Font(13), Qt::white);
        m_y += Mm(30);

        const int runCount = static_cast<int>(m_data.runs.size());
        const QString runs = runCount == 0 ? Q(u8"无")
                                           : Q(u8"%1 次（%2 至 %3）")
                                                 .arg(runCount)
                                                 .arg(Date(m_data.runs.front().startTime),
                                                      Date(m_data.runs.back().startTime));
        const QString rows[][2] = {
            {Q(u8"网站"), Q(m_data.site)},
            {Q(u8"搜索引擎"), Q(m_data.engineLabel)},
            {Q(u8"统计时段"), Q(u8"%1 至 %2").arg(Date(m_data.from), Date(m_data.until))},
            {Q(u8"排名查询"), runs},
            {Q(u8"关键词"), Q(u8"%1 个").arg(m_data.keywords.size())},
        };
        const QFont label = Font(10), value = Font(10, true);
        for (const auto& row : rows) {
            TextIn(QRectF(Left() + Mm(2), m_y, Mm(24), Mm(6)), Qt::AlignLeft | Qt::AlignVCenter,
                   row[0], label, kMuted);
            TextIn(QRectF(Left() + Mm(26), m_y, Width() - Mm(26), Mm(6)),
                   Qt::AlignLeft | Qt::AlignVCenter, row[1], value);
            m_y += Mm(6);
        }
    }

    void Summary() {
        SectionTitle(Q(u8"排名概况"), 50);
        const ReportSummary& a = m_data.atStart;
        const ReportSummary& b = m_data.now;
        const int range = m_data.runs.empty() ? 100 : m_data.runs.back().range;
        struct Row {
            QString name;
            std::optional<double> start, now;
            bool lowerIsBetter;
        };
        const Row rows[] = {
            {Q(u8"有排名的关键词（前 %1 名）").arg(range), a.ranked, b.ranked, false},
            {Q(u8"前 3 名"), a.top3, b.top3, false},
            {Q(u8"前 10 名"), a.top10, b.top10, false},
            {Q(u8"前 50 名"), a.top50, b.top50, false},
            {Q(u8"平均排名"), a.averagePosition, b.averagePosition, true},
        };
        const QString startTitle = m_data.runs.empty()
                                       ? Q(u8"期初")
                                       : Q(u8"期初（%1）").arg(Date(m_data.runs.front().startTime));
        const QString nowTitle = m_data.runs.empty()
                                     ? Q(u8"当前")
                                     : Q(u8"当前（%1）").arg(Date(m_data.runs.back().startTime));
        const std::vector<Column> columns = {{Q(u8"指标"), 62, Qt::AlignLeft},
                                             {startTitle, 42, Qt::AlignRight},
                                             {nowTitle, 42, Qt::AlignRight},
                                             {Q(u8"变化"), 32, Qt::AlignRight}};
        HeaderRow(columns);
        int index = 0;
        for (const Row& row : rows) {
            const bool average = row.lowerIsBetter;
            auto shown = [&](const std::optional<double>& v) {
                if (!v)
                    return Q(u8"—");
                return average ? QString::number(*v, 'f', 1) : QString::number(*v, 'f', 0);
            };
            QString change = Q(u8"—");
            QColor colour = kMuted;
            if (row.start && row.now) {
                const double d = *row.now - *row.start;
                const bool better = average ? d < -0.05 : d > 0.5;
                const bool worse = average ? d > 0.05 : d < -0.5;
                if (average)  // a smaller average is a rise: arrows as in the keyword table
                    change = better  ? Q(u8"↑%1").arg(-d, 0, 'f', 1)
                             : worse ? Q(u8"↓%1").arg(d, 0, 'f', 1)
                                     : Q(u8"持平");
                else
                    change = better  ? Q(u8"+%1").arg(d, 0, 'f', 0)
                             : worse ? QString::number(d, 'f', 0)
                                     : Q(u8"持平");
                colour = better ? kUp : worse ? kDown : kMuted;
            }
            DataRow(columns, {row.name, shown(row.start), shown(row.now), change},
                    {kInk, kInk, kInk, colour}, index++);
        }
        m_y += Mm(3);
        const ReportMovement& m = m_data.movement;
        TextIn(
            QRectF(Left(), m_y, Width(), Mm(6)), Qt::AlignLeft | Qt::AlignVCenter,
            Q(u8"与期初相比：上升 %1 个，下降 %2 个，持平 %3 个，新进排名 %4 个，跌出排名 %5 个。")
                .arg(m.rose)
                .arg(m.fell)
                .arg(m.unchanged)
                .arg(m.entered)
                .arg(m.droppedOut),
            Font(10));
        m_y += Mm(6);
        TextIn(
            QRectF(Left(), m_y, Width(), Mm(5)), Qt::AlignLeft | Qt::AlignVCenter,
            Q(u8"期初、当前按每个关键词在时段内首次与最近一次得出结果的查询统计，查询失败的不计。"),
            Font(8), kMuted);
        m_y += Mm(5);
    }

    void Chart() {
        const std::vector<int> chosen = ChartKeywords(m_data, kChartLines);
        int rankedNow = 0;
        for (const ReportKeyword& k : m_data.keywords)
            rankedNow += k.lastRun && k.cells[*k.lastRun].kind == ReportCellKind::Ranked;
        const double plotMm = 62, legendMm = chosen.empty() ? 0 : 5.5 * ((chosen.size() + 1) / 2);
        SectionTitle(chosen.size() < static_cast<std::size_t>(rankedNow)
                         ? Q(u8"排名走势（当前排名最好的 %1 个关键词，共 %2 个有排名）")
                               .arg(chosen.size())
                               .arg(rankedNow)
                         : Q(u8"排名走势（当前有排名的 %1 个关键词）").arg(chosen.size()),
                     plotMm + legendMm + 13);
        const QFont axis = Font(7);
        const QRectF plot(Left() + Mm(12), m_y + Mm(5), Width() - Mm(16), Mm(plotMm));
        if (chosen.empty()) {
            if (m_painter) {
                m_painter->setPen(QPen(kRule, Mm(0.25)));
                m_painter->drawRect(plot);
            }
            TextIn(plot, Qt::AlignCenter, Q(u8"时段内没有关键词进入排名"), Font(11), kMuted);
            m_y = plot.bottom() + Mm(4);
            return;
        }

        int maxPosition = 1;
        for (int i : chosen)
            for (const ReportCell& c : m_data.keywords[i].cells)
                if (c.kind == ReportCellKind::Ranked)
                    maxPosition = std::max(maxPosition, c.position);
        int scale = 10;
        for (int nice : {10, 20, 50, 100, 200, 500, 1000})
            if ((scale = nice) >= maxPosition)
                break;
        scale = std::max(scale, maxPosition);
        auto yOf = [&](int position) {
            return plot.top() + plot.height() * (position - 1) / std::max(scale - 1, 1);
        };
        const std::int64_t t0 = m_data.runs.front().startTime;
        const std::int64_t t1 = m_data.runs.back().startTime;
        auto xOf = [&](std::int64_t t) {
            if (t1 == t0)
                return plot.center().x();
            return plot.left() + plot.width() * static_cast<double>(t - t0) / (t1 - t0);
        };

        // Grid: position 1 at the top, then every fifth of the scale.
        std::vector<int> ticks = {1};
        for (int p = scale / 5; p <= scale; p += scale / 5)
            if (p > 1)
                ticks.push_back(p);
        for (int p : ticks) {
            const double y = yOf(p);
            if (m_painter) {
                m_painter->setPen(QPen(kRule, Mm(0.15)));
                m_painter->drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            }
            TextIn(QRectF(Left(), y - Mm(2), Mm(10), Mm(4)), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(p), axis, kMuted);
        }
        TextIn(QRectF(Left(), plot.top() - Mm(7), Mm(10), Mm(4)), Qt::AlignRight | Qt::AlignVCenter,
               Q(u8"名次"), axis, kMuted);
        // Up to six dates along the bottom, first and last included.
        const int runCount = static_cast<int>(m_data.runs.size());
        const int labels = std::min(runCount, 6);
        int lastLabel = -1;
        for (int i = 0; i < labels; ++i) {
            const int r = labels == 1 ? 0 : i * (runCount - 1) / (labels - 1);
            if (r == lastLabel)
                continue;
            lastLabel = r;
            const double x = xOf(m_data.runs[r].startTime);
            const double w = Mm(24);
            const double left =
                std::clamp(x - w / 2, plot.left() - Mm(4), plot.right() + Mm(4) - w);
            TextIn(QRectF(left, plot.bottom() + Mm(1), w, Mm(4)), Qt::AlignCenter,
                   Date(m_data.runs[r].startTime), axis, kMuted);
        }
        if (m_painter) {
            m_painter->setPen(QPen(kMuted, Mm(0.25)));
            m_painter->drawLine(plot.bottomLeft(), plot.bottomRight());
            m_painter->drawLine(plot.topLeft(), plot.bottomLeft());
        }

        if (m_painter) {
            m_painter->save();
            m_painter->setRenderHint(QPainter::Antialiasing);
            const bool markers = runCount <= 40;
            for (std::size_t n = 0; n < chosen.size(); ++n) {
                const ReportKeyword& k = m_data.keywords[chosen[n]];
                QPen pen(kLineColours[n], Mm(0.5));
                pen.setJoinStyle(Qt::RoundJoin);
                m_painter->setPen(pen);
                QPainterPath path;
                bool open = false;
                for (int r = 0; r < runCount && r < static_cast<int>(k.cells.size()); ++r) {
                    const ReportCell& c = k.cells[r];
                    if (c.kind == ReportCellKind::NotRanked) {
                        open = false;  // out of the range: the line breaks
                        continue;
                    }
                    if (c.kind != ReportCellKind::Ranked)
                        continue;  // no answer that run: the line goes across
                    const QPointF point(xOf(m_data.runs[r].startTime), yOf(c.position));
                    if (open)
                        path.lineTo(point);
                    else
                        path.moveTo(point);
                    open = true;
                    if (markers || runCount == 1) {
                        m_painter->setBrush(kLineColours[n]);
                        m_painter->drawEllipse(point, Mm(0.7), Mm(0.7));
                        m_painter->setBrush(Qt::NoBrush);
                    }
                }
                m_painter->drawPath(path);
            }
            m_painter->restore();
        }
        m_y = plot.bottom() + Mm(7);

        // The legend in two columns.
        const QFont legend = Font(8);
        const double columnWidth = Width() / 2;
        for (std::size_t n = 0; n < chosen.size(); ++n) {
            const ReportKeyword& k = m_data.keywords[chosen[n]];
            const double x = Left() + Mm(12) + (n % 2) * columnWidth;
            const double y = m_y + (n / 2) * Mm(5.5);
            Fill(QRectF(x, y + Mm(1.6), Mm(6), Mm(1.2)), kLineColours[n]);
            const QString label =
                Q(u8"%1（%2）").arg(Q(k.keyword)).arg(k.cells[*k.lastRun].position);
            TextIn(QRectF(x + Mm(8), y, columnWidth - Mm(22), Mm(4.4)),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   Metrics(legend).elidedText(label, Qt::ElideMiddle, columnWidth - Mm(22)),
                   legend);
        }
        m_y += Mm(legendMm) + Mm(2);
    }

    void HeaderRow(const std::vector<Column>& columns) {
        const double h = Mm(7);
        Fill(QRectF(Left(), m_y, Width(), h), kAccentLight);
        double x = Left();
        for (const Column& c : columns) {
            TextIn(QRectF(x + Mm(1.5), m_y, Mm(c.widthMm) - Mm(3), h), c.align | Qt::AlignVCenter,
                   c.title, Font(9, true), kAccent);
            x += Mm(c.widthMm);
        }
        m_y += h;
        Rule(m_y, kAccent, 0.3);
    }
    void DataRow(const std::vector<Column>& columns, const std::vector<QString>& cells,
                 const std::vector<QColor>& colours, int index,
                 Qt::TextElideMode elide = Qt::ElideRight) {
        const double h = Mm(6.2);
        if (index % 2 == 1)
            Fill(QRectF(Left(), m_y, Width(), h), kZebra);
        const QFont f = Font(9);
        double x = Left();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const double w = Mm(columns[i].widthMm) - Mm(3);
            // Only the last column (a web address) is elided in the middle.
            const Qt::TextElideMode mode = i + 1 == columns.size() ? elide : Qt::ElideRight;
            if (m_painter)
                TextIn(QRectF(x + Mm(1.5), m_y, w, h), columns[i].align | Qt::AlignVCenter,
                       Metrics(f).elidedText(cells[i], mode, w), f, colours[i]);
            x += Mm(columns[i].widthMm);
        }
        m_y += h;
    }

    // A table that flows over pages with its header repeated on each.
    template <typename RowFn>
    void FlowingTable(const QString& title, const std::vector<Column>& columns, int rowCount,
                      RowFn row, Qt::TextElideMode elide = Qt::ElideRight) {
        SectionTitle(title, 7 + 3 * 6.2);
        HeaderRow(columns);
        for (int i = 0; i < rowCount; ++i) {
            if (m_y + Mm(6.2) > Bottom()) {
                NewPage();
                TextIn(QRectF(Left(), m_y, Width(), Mm(6)), Qt::AlignLeft | Qt::AlignVCenter,
                       Q(u8"%1（续）").arg(title), Font(10, true), kMuted);
                m_y += Mm(7);
                HeaderRow(columns);
            }
            std::vector<QString> cells;
            std::vector<QColor> colours;
            row(i, cells, colours);
            DataRow(columns, cells, colours, i, elide);
        }
    }

    void KeywordTable() {
        const std::vector<Column> columns = {
            {Q(u8"关键词"), 42, Qt::AlignLeft}, {Q(u8"首次"), 16, Qt::AlignRight},
            {Q(u8"最新"), 17, Qt::AlignRight},  {Q(u8"最好（日期）"), 33, Qt::AlignRight},
            {Q(u8"变化"), 16, Qt::AlignRight},  {Q(u8"落地页"), 54, Qt::AlignLeft}};
        FlowingTable(
            Q(u8"关键词明细"), columns, static_cast<int>(m_data.keywords.size()),
            [&](int i, std::vector<QString>& cells, std::vector<QColor>& colours) {
                const ReportKeyword& k = m_data.keywords[i];
                auto at = [&](const std::optional<int>& run) {
                    return run ? CellText(k.cells[*run], m_data.runs[*run].range) : Q(u8"—");
                };
                const QString best =
                    k.best ? Q(u8"%1（%2）").arg(*k.best).arg(Date(*k.bestTime)) : Q(u8"—");
                const ChangeLook change = ChangeOf(k);
                cells = {Q(k.keyword),  at(k.firstRun),
                         at(k.lastRun), best,
                         change.text,   k.landingUrl.empty() ? Q(u8"—") : ShortUrl(k.landingUrl)};
                colours = {kInk, kInk, kInk, kInk, change.colour, kMuted};
            },
            Qt::ElideMiddle);
        m_y += Mm(2);
        TextIn(
            QRectF(Left(), m_y, Width(), Mm(5)), Qt::AlignLeft | Qt::AlignVCenter,
            Q(u8"“首次”“最新”为时段内首次与最近一次得出结果的查询；“—”表示时段内没有可用的结果。"),
            Font(8), kMuted);
        m_y += Mm(5);
    }

    void CompetitorTable() {
        const std::vector<Column> columns = {
            {Q(u8"竞争网站"), 64, Qt::AlignLeft}, {Q(u8"关键词数"), 24, Qt::AlignRight},
            {Q(u8"前 3 名"), 22, Qt::AlignRight}, {Q(u8"前 10 名"), 22, Qt::AlignRight},
            {Q(u8"最好"), 20, Qt::AlignRight},    {Q(u8"平均排名"), 26, Qt::AlignRight}};
        FlowingTable(Q(u8"主要竞争对手"), columns, static_cast<int>(m_data.competitors.size()),
                     [&](int i, std::vector<QString>& cells, std::vector<QColor>& colours) {
                         const ReportCompetitor& c = m_data.competitors[i];
                         cells = {Q(c.host),
                                  QString::number(c.keywords),
                                  QString::number(c.top3),
                                  QString::number(c.top10),
                                  QString::number(c.best),
                                  QString::number(c.average, 'f', 1)};
                         colours.assign(cells.size(), kInk);
                     });
    }

    const ReportData& m_data;
    QPdfWriter& m_writer;
    QString m_family;
    QPainter* m_painter = nullptr;
    int m_totalPages = 0;
    int m_page = 1;
    double m_y = 0;
    bool m_failed = false;
};

// The family of the embedded font; empty when the file is missing. Loaded once
// for each application object, whose font database it joins.
QString ReportFontFamily() {
    static const QCoreApplication* loadedFor = nullptr;
    static QString family;
    if (loadedFor != QCoreApplication::instance()) {
        loadedFor = QCoreApplication::instance();
        const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(kReportFontFile));
        const QStringList families =
            id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        family = families.isEmpty() ? QString() : families.front();
    }
    return family;
}

}  // namespace

bool WriteReportPdf(const ReportData& data, const Text& pdfPath, Text& error) {
    const QString path = Q(pdfPath);
    if (data.runs.empty() || data.keywords.empty()) {
        error =
            ToGbk(Q(u8"%1 在 %2 至 %3 之间没有%4排名记录，未生成报告。")
                      .arg(Q(data.site), Date(data.from), Date(data.until), Q(data.engineLabel)));
        return false;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        error = Gbk(u8"生成报告需要先创建 Qt 图形程序对象（QGuiApplication）。");
        return false;
    }
    const QString family = ReportFontFamily();
    if (family.isEmpty()) {
        error = ToGbk(Q(u8"找不到报告所用的中文字体文件：%1（请安装 fonts-wqy-microhei）。")
                          .arg(QString::fromUtf8(kReportFontFile)));
        return false;
    }

    // QSaveFile writes beside the target and renames only on commit, so a
    // failure leaves neither a half-written report nor a changed old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = ToGbk(Q(u8"无法创建报告文件“%1”：请检查文件夹是否存在、是否可写。").arg(path));
        return false;
    }
    QPdfWriter writer(&file);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageOrientation(QPageLayout::Portrait);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setResolution(kDpi);
    writer.setTitle(Q(u8"%1 %2关键词排名报告").arg(Q(data.site), Q(data.engineLabel)));
    writer.setCreator(Q(u8"青禾关键词排名查询工具"));

    Renderer renderer(data, writer, family);
    const int pages = renderer.Run(nullptr, 0);
    QPainter painter;
    bool painted = painter.begin(&writer);
    if (painted) {
        renderer.Run(&painter, pages);
        painted = painter.end() && !renderer.Failed();
    }
    if (!painted || !file.commit()) {
        if (painted)
            error = ToGbk(
                Q(u8"报告文件“%1”未能写完（磁盘已满或文件被占用？），原有文件未改动。").arg(path));
        else
            error = ToGbk(Q(u8"无法生成报告“%1”：PDF 绘制失败。").arg(path));
        file.cancelWriting();
        return false;
    }
    return true;
}

int RunWithGuiApplication(int argc, char** argv, const std::function<int()>& body) {
    // An application object of any kind already there is the only one there can
    // be; without a GUI one WriteReportPdf says so rather than failing hard.
    if (QCoreApplication::instance())
        return body();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return body();
}

}  // namespace qinghe
