// "代理设置…": edits 代理.txt (one proxy a line, "#" starts a comment) and the
// choice of the machine's own connection as a route, and checks each route with
// one search. Saving writes the file whole or not at all; what is wrong with its
// lines is said below the box, by line number, never with a password. The table
// of the check names each route by its display text only.
#pragma once

#include <functional>

#include <QDialog>
#include <memory>

#include "query/rank_job.h"
#include "text/text.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace qinghe {

class RouteCheck;
struct RouteCheckResult;

class ProxyDialog : public QDialog {
    Q_OBJECT
public:
    // proxyFile: 代理.txt (code page 936 path). searchHost: "host:port" of a
    // loopback stand-in for Baidu, empty for Baidu itself. transport: carries
    // the check's requests; none: the dialog's own HTTP client. challengesOf:
    // how often the queries since the window opened were challenged on a
    // route (by its display text); none: the column stays empty.
    ProxyDialog(QWidget* parent, Text proxyFile, bool useDirect, Text searchHost = {},
                PageTransport* transport = nullptr,
                std::function<int(const Text& route)> challengesOf = {});
    ~ProxyDialog() override;

    // Reads the file into the box again (a missing file: an empty box).
    void Reload();
    // 保存: writes the box's text and tells the window the direct choice.
    // False when the file could not be written (the box keeps the text).
    bool Save();
    // 检测: one search through each route of the box's text, all at once.
    void Check();
    bool IsChecking() const;
    // The note under the box: what saving found.
    QString Note() const;

signals:
    void saved(bool useDirect);
    // Every route of a check has answered.
    void checked();

private:
    void ShowResult(int row, const RouteCheckResult& result);

    Text m_file;
    Text m_searchHost;
    std::unique_ptr<PageTransport> m_ownTransport;
    PageTransport* m_transport = nullptr;
    std::unique_ptr<RouteCheck> m_check;

    QLabel* 标签_说明 = nullptr;
    QPlainTextEdit* 编辑框_代理列表 = nullptr;
    QCheckBox* 选择框_本机直连 = nullptr;
    QLabel* 标签_提示 = nullptr;
    QPushButton* 按钮_检测 = nullptr;
    QPushButton* 按钮_保存 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;
    QTableWidget* 表格_检测结果 = nullptr;
    std::function<int(const Text& route)> m_challengesOf;
};

}  // namespace qinghe
