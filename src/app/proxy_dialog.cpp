#include "app/proxy_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/qt_text.h"
#include "text/charset.h"
#include "text/files.h"
#include "tracking/route_check.h"
#include "tracking/routes.h"

namespace qinghe {
namespace {

enum Column { kColumnRoute, kColumnVerdict, kColumnTime, kColumnChallenges, kColumnCount };

QString FileTextOf(const Bytes& bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

Bytes BytesOf(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Bytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString ProblemsNote(const std::vector<Text>& problems) {
    QStringList lines;
    for (const Text& problem : problems)
        lines << ToQString(problem);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

ProxyDialog::ProxyDialog(QWidget* parent, Text proxyFile, bool useDirect, Text searchHost,
                         PageTransport* transport, std::function<int(const Text&)> challengesOf)
    : QDialog(parent),
      m_file(std::move(proxyFile)),
      m_searchHost(std::move(searchHost)),
      m_challengesOf(std::move(challengesOf)) {
    if (transport == nullptr) {
        m_ownTransport = std::make_unique<HttpTransport>();
        transport = m_ownTransport.get();
    }
    m_transport = transport;

    setObjectName(QStringLiteral("窗口_代理设置"));
    setWindowTitle(QStringLiteral("代理设置"));
    resize(520, 440);

    标签_说明 = new QLabel(
        QStringLiteral("每行一个代理，例如 http://用户名:密码@主机:端口、socks5://主机:端口；"
                       "# 开头的行是注释。"),
        this);
    标签_说明->setObjectName(QStringLiteral("标签_说明"));
    标签_说明->setWordWrap(true);
    编辑框_代理列表 = new QPlainTextEdit(this);
    编辑框_代理列表->setObjectName(QStringLiteral("编辑框_代理列表"));
    编辑框_代理列表->setLineWrapMode(QPlainTextEdit::NoWrap);
    选择框_本机直连 = new QCheckBox(QStringLiteral("同时使用本机直连"), this);
    选择框_本机直连->setObjectName(QStringLiteral("选择框_本机直连"));
    选择框_本机直连->setChecked(useDirect);
    标签_提示 = new QLabel(this);
    标签_提示->setObjectName(QStringLiteral("标签_提示"));
    标签_提示->setTextFormat(Qt::PlainText);
    标签_提示->setWordWrap(true);
    标签_提示->hide();

    表格_检测结果 = new QTableWidget(0, kColumnCount, this);
    表格_检测结果->setObjectName(QStringLiteral("表格_检测结果"));
    表格_检测结果->setHorizontalHeaderLabels(
        {QStringLiteral("线路"), QStringLiteral("结果"), QStringLiteral("耗时"),
         QStringLiteral("本次运行中被要求验证")});
    表格_检测结果->setEditTriggers(QAbstractItemView::NoEditTriggers);
    表格_检测结果->verticalHeader()->hide();
    表格_检测结果->horizontalHeader()->setSectionResizeMode(kColumnRoute, QHeaderView::Stretch);

    按钮_检测 = new QPushButton(QStringLiteral("检测"), this);
    按钮_检测->setObjectName(QStringLiteral("按钮_检测"));
    按钮_检测->setToolTip(QStringLiteral("通过每条线路同时搜索一次“天气”，看百度是否正常返回结果"));
    按钮_保存 = new QPushButton(QStringLiteral("保存"), this);
    按钮_保存->setObjectName(QStringLiteral("按钮_保存"));
    按钮_关闭 = new QPushButton(QStringLiteral("关闭"), this);
    按钮_关闭->setObjectName(QStringLiteral("按钮_关闭"));
    for (QPushButton* button : {按钮_检测, 按钮_保存, 按钮_关闭})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(按钮_检测);
    buttons->addStretch();
    buttons->addWidget(按钮_保存);
    buttons->addWidget(按钮_关闭);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(标签_说明);
    layout->addWidget(编辑框_代理列表, 3);
    layout->addWidget(选择框_本机直连);
    layout->addWidget(标签_提示);
    layout->addWidget(表格_检测结果, 2);
    layout->addLayout(buttons);

    connect(按钮_检测, &QPushButton::clicked, this, &ProxyDialog::Check);
    connect(按钮_保存, &QPushButton::clicked, this, &ProxyDialog::Save);
    connect(按钮_关闭, &QPushButton::clicked, this, &QDialog::close);
    Reload();
}

ProxyDialog::~ProxyDialog() = default;

void ProxyDialog::Reload() {
    Bytes content;
    const FileRead read = ReadFile(m_file, content);
    编辑框_代理列表->setPlainText(FileTextOf(content));
    if (read == FileRead::Failed) {
        标签_提示->setText(QStringLiteral("代理文件 %1 无法读取").arg(ToQString(m_file)));
        标签_提示->show();
    }
}

bool ProxyDialog::Save() {
    const Bytes content = BytesOf(编辑框_代理列表->toPlainText());
    const bool direct = 选择框_本机直连->isChecked();
    if (!WriteWholeFile(m_file, content)) {
        标签_提示->setText(QStringLiteral("无法写入代理文件 %1，请检查文件是否只读或磁盘已满")
                               .arg(ToQString(m_file)));
        标签_提示->show();
        return false;
    }
    const RouteList routes = ReadRoutesText(content, direct);
    QString note = QStringLiteral("已保存，共 %1 条线路").arg(routes.routes.size());
    if (routes.routes.empty())
        note = QStringLiteral("已保存；没有可用的线路，查询时将无法发出请求");
    if (!routes.problems.empty())
        note += QStringLiteral("；以下几行无法使用：\n") + ProblemsNote(routes.problems);
    标签_提示->setText(note);
    标签_提示->show();
    emit saved(direct);
    return true;
}

void ProxyDialog::Check() {
    if (IsChecking())
        return;
    const RouteList routes =
        ReadRoutesText(BytesOf(编辑框_代理列表->toPlainText()), 选择框_本机直连->isChecked());
    if (!routes.problems.empty()) {
        标签_提示->setText(QStringLiteral("以下几行无法使用，检测时跳过：\n") +
                           ProblemsNote(routes.problems));
        标签_提示->show();
    }
    表格_检测结果->setRowCount(0);
    RouteCheckOptions options;
    options.host = m_searchHost;
    m_check = std::make_unique<RouteCheck>(routes.routes, EngineFor(EngineId::Baidu),
                                           std::move(options), *m_transport);
    for (const Route& route : routes.routes) {
        const int row = 表格_检测结果->rowCount();
        表格_检测结果->insertRow(row);
        RouteCheckResult waiting;
        waiting.route = route.display;
        ShowResult(row, waiting);
    }
    按钮_检测->setEnabled(false);
    m_check->Start([this](int row, const RouteCheckResult& result) { ShowResult(row, result); },
                   [this](const std::vector<RouteCheckResult>&) {
                       按钮_检测->setEnabled(true);
                       emit checked();
                   });
}

bool ProxyDialog::IsChecking() const {
    return m_check != nullptr && m_check->IsRunning();
}

QString ProxyDialog::Note() const {
    return 标签_提示->isHidden() ? QString() : 标签_提示->text();
}

void ProxyDialog::ShowResult(int row, const RouteCheckResult& result) {
    const QString time = result.verdict == RouteVerdict::Checking
                             ? QString()
                             : QStringLiteral("%1 ms").arg(result.elapsedMs);
    // A route challenged often in the queries so far is the one to replace.
    const int challenges = m_challengesOf ? m_challengesOf(result.route) : 0;
    const QString cells[kColumnCount] = {ToQString(result.route),
                                         ToQString(RouteVerdictText(result)), time,
                                         challenges > 0 ? QString::number(challenges) : QString()};
    for (int column = 0; column < kColumnCount; ++column)
        表格_检测结果->setItem(row, column, new QTableWidgetItem(cells[column]));
}

}  // namespace qinghe
