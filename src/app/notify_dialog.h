// "通知设置…": edits 通知.txt, where a run's digest is sent, and sends a test
// message to each target of the box's text. A new file starts with the format
// as comment lines. Saving writes the file whole or not at all; its bad lines
// are said by line number, never with a secret, and results name each target
// by its display text.
#pragma once

#include <QDialog>
#include <vector>

#include "text/text.h"
#include "tracking/notify/sender.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace qinghe {

// The comment lines a new 通知.txt starts with (UTF-8).
QString NotifyFileTemplate();
// The message "发送测试消息" sends.
notify::DigestMessage NotifyTestMessage();

class NotifyDialog : public QDialog {
    Q_OBJECT
public:
    // notifyFile: 通知.txt (code page 936 path).
    NotifyDialog(QWidget* parent, Text notifyFile);

    // Reads the file into the box again; a missing file shows the template.
    void Reload();
    // 保存: false when the file could not be written (the box keeps the text).
    bool Save();
    // 发送测试消息: one message to each target of the box's text, on a thread
    // of its own; the table fills as the answers come.
    void SendTest();
    bool IsSending() const { return m_sending; }
    QString Note() const;
    // How each target is tried: tests shorten the wait; the default tries once.
    void SetSendOptions(notify::SendOptions options) { m_options = std::move(options); }

signals:
    // Every target of a test has been tried.
    void testSent();

private:
    void ShowNote(const QString& note);
    void ShowResults(const std::vector<notify::SendResult>& results);

    Text m_file;
    notify::SendOptions m_options;
    bool m_sending = false;

    QLabel* 标签_说明 = nullptr;
    QPlainTextEdit* 编辑框_通知目标 = nullptr;
    QLabel* 标签_提示 = nullptr;
    QTableWidget* 表格_发送结果 = nullptr;
    QPushButton* 按钮_发送测试消息 = nullptr;
    QPushButton* 按钮_保存 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;
};

}  // namespace qinghe
