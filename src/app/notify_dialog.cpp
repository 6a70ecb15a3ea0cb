#include "app/notify_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <thread>

#include "app/qt_text.h"
#include "text/charset.h"
#include "text/files.h"
#include "tracking/notify/json_writer.h"
#include "tracking/notify/targets.h"

namespace qinghe {
namespace {

const char kTestTextUtf8[] = "青禾关键词排名查询工具测试消息";

Bytes BytesOf(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Bytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// The sender's reason without its lead-in "发送到 … 失败（试了 1 次）：": the
// table names the target in a column of its own.
QString FailureReason(const notify::SendResult& result) {
    const QString message = ToQString(result.message);
    const QString lead = QStringLiteral("次）：");
    const qsizetype at = message.indexOf(lead);
    return at < 0 ? message : message.mid(at + lead.size());
}

}  // namespace

QString NotifyFileTemplate() {
    return QStringLiteral(
        "# 每次查询结束后，本次变化发送到下面的每个目标。每行一个目标，# 开头的行是注释：\n"
        "# dingtalk <钉钉机器人地址，含 access_token> [加签密钥]\n"
        "# wecom    <企业微信机器人地址，含 key>\n"
        "# feishu   <飞书机器人地址> [签名校验密钥]\n"
        "# webhook  <接收 JSON 的地址>\n"
        "# email    <smtp:// 或 smtps:// 地址，需要时含 用户名:密码@> <发件人> "
        "<收件人>[,<收件人>…]\n");
}

notify::DigestMessage NotifyTestMessage() {
    notify::DigestMessage message;
    message.subject = Gbk(kTestTextUtf8);
    message.text = Gbk(kTestTextUtf8);
    message.markdown = std::string("**") + kTestTextUtf8 + "**";
    message.json = "{\"test\":true,\"text\":" + notify::JsonString(kTestTextUtf8) + "}";
    return message;
}

NotifyDialog::NotifyDialog(QWidget* parent, Text notifyFile)
    : QDialog(parent), m_file(std::move(notifyFile)) {
    // A test says at once whether a target works: one try, no pause.
    m_options.retries = 0;

    setObjectName(QStringLiteral("窗口_通知设置"));
    setWindowTitle(QStringLiteral("通知设置"));
    resize(600, 440);

    标签_说明 =
        new QLabel(QStringLiteral("每行一个通知目标（钉钉、企业微信、飞书、webhook、邮件）"), this);
    标签_说明->setObjectName(QStringLiteral("标签_说明"));
    编辑框_通知目标 = new QPlainTextEdit(this);
    编辑框_通知目标->setObjectName(QStringLiteral("编辑框_通知目标"));
    编辑框_通知目标->setLineWrapMode(QPlainTextEdit::NoWrap);
    标签_提示 = new QLabel(this);
    标签_提示->setObjectName(QStringLiteral("标签_提示"));
    标签_提示->setTextFormat(Qt::PlainText);
    标签_提示->setWordWrap(true);
    标签_提示->hide();
    表格_发送结果 = new QTableWidget(0, 2, this);
    表格_发送结果->setObjectName(QStringLiteral("表格_发送结果"));
    表格_发送结果->setHorizontalHeaderLabels({QStringLiteral("目标"), QStringLiteral("结果")});
    表格_发送结果->setEditTriggers(QAbstractItemView::NoEditTriggers);
    表格_发送结果->verticalHeader()->hide();
    表格_发送结果->horizontalHeader()->setStretchLastSection(true);

    按钮_发送测试消息 = new QPushButton(QStringLiteral("发送测试消息"), this);
    按钮_发送测试消息->setObjectName(QStringLiteral("按钮_发送测试消息"));
    按钮_保存 = new QPushButton(QStringLiteral("保存"), this);
    按钮_保存->setObjectName(QStringLiteral("按钮_保存"));
    按钮_关闭 = new QPushButton(QStringLiteral("关闭"), this);
    按钮_关闭->setObjectName(QStringLiteral("按钮_关闭"));
    for (QPushButton* button : {按钮_发送测试消息, 按钮_保存, 按钮_关闭})
        button->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(按钮_发送测试消息);
    buttons->addStretch();
    buttons->addWidget(按钮_保存);
    buttons->addWidget(按钮_关闭);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(标签_说明);
    layout->addWidget(编辑框_通知目标, 3);
    layout->addWidget(标签_提示);
    layout->addWidget(表格_发送结果, 2);
    layout->addLayout(buttons);

    connect(按钮_发送测试消息, &QPushButton::clicked, this, &NotifyDialog::SendTest);
    connect(按钮_保存, &QPushButton::clicked, this, &NotifyDialog::Save);
    connect(按钮_关闭, &QPushButton::clicked, this, &QDialog::close);
    Reload();
}

void NotifyDialog::Reload() {
    Bytes content;
    switch (ReadFile(m_file, content)) {
        case FileRead::Read:
            编辑框_通知目标->setPlainText(
                QString::fromUtf8(reinterpret_cast<const char*>(content.data()),
                                  static_cast<qsizetype>(content.size())));
            break;
        case FileRead::Failed:
            编辑框_通知目标->clear();
            ShowNote(QStringLiteral("通知文件 %1 无法读取").arg(ToQString(m_file)));
            break;
        default:
            编辑框_通知目标->setPlainText(NotifyFileTemplate());
            break;
    }
}

bool NotifyDialog::Save() {
    const Bytes content = BytesOf(编辑框_通知目标->toPlainText());
    if (!WriteWholeFile(m_file, content)) {
        ShowNote(QStringLiteral("无法写入通知文件 %1，请检查文件是否只读或磁盘已满")
                     .arg(ToQString(m_file)));
        return false;
    }
    const notify::TargetsFile targets = notify::ParseTargets(content);
    QString note = QStringLiteral("已保存，共 %1 个通知目标").arg(targets.targets.size());
    if (!targets.errors.empty()) {
        note += QStringLiteral("；以下几行无法使用：");
        for (const Text& error : targets.errors)
            note += QLatin1Char('\n') + ToQString(error);
    }
    ShowNote(note);
    return true;
}

void NotifyDialog::SendTest() {
    if (m_sending)
        return;
    const notify::TargetsFile targets =
        notify::ParseTargets(BytesOf(编辑框_通知目标->toPlainText()));
    QString note;
    for (const Text& error : targets.errors)
        note += ToQString(error) + QLatin1Char('\n');
    表格_发送结果->setRowCount(0);
    if (targets.targets.empty()) {
        ShowNote(note + QStringLiteral("没有可发送的通知目标"));
        emit testSent();
        return;
    }
    ShowNote(note + QStringLiteral("正在发送测试消息……"));
    for (const notify::NotifyTarget& target : targets.targets) {
        const int row = 表格_发送结果->rowCount();
        表格_发送结果->insertRow(row);
        表格_发送结果->setItem(row, 0, new QTableWidgetItem(ToQString(target.display)));
        表格_发送结果->setItem(row, 1, new QTableWidgetItem(QStringLiteral("发送中…")));
    }
    m_sending = true;
    按钮_发送测试消息->setEnabled(false);
    // The thread owns copies of what it reads; the answers come back as a
    // queued call that finds the dialog gone when it was closed meanwhile.
    QPointer<NotifyDialog> self(this);
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    std::thread([targets = targets.targets, options = m_options, self, app, note] {
        std::vector<notify::SendResult> results =
            notify::SendAll(targets, NotifyTestMessage(), options);
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [self, note, results = std::move(results)] {
                if (self) {
                    self->ShowResults(results);
                    self->ShowNote(note + QStringLiteral("测试消息已发送"));
                }
            },
            Qt::QueuedConnection);
    }).detach();
}

void NotifyDialog::ShowResults(const std::vector<notify::SendResult>& results) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        const notify::SendResult& result = results[i];
        const QString verdict = result.ok ? QStringLiteral("成功")
                                          : QStringLiteral("失败（%1）").arg(FailureReason(result));
        const int row = static_cast<int>(i);
        表格_发送结果->setItem(row, 0, new QTableWidgetItem(ToQString(result.target)));
        表格_发送结果->setItem(row, 1, new QTableWidgetItem(verdict));
    }
    m_sending = false;
    按钮_发送测试消息->setEnabled(true);
    emit testSent();
}

QString NotifyDialog::Note() const {
    return 标签_提示->isHidden() ? QString() : 标签_提示->text();
}

void NotifyDialog::ShowNote(const QString& note) {
    标签_提示->setText(note.trimmed());
    标签_提示->setVisible(!note.trimmed().isEmpty());
}

}  // namespace qinghe
