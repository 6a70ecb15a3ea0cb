// "本次变化…": the whole digest of the last run (the counts and the biggest
// moves) in a read-only box, with 复制 to take it to the clipboard.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace qinghe {

class DigestView : public QDialog {
    Q_OBJECT
public:
    explicit DigestView(QWidget* parent);

    // The digest's text; empty: no run has ended yet.
    void ShowDigest(const QString& text);
    QString Text() const;
    // 复制: the whole text to the clipboard.
    void Copy() const;

private:
    QPlainTextEdit* 编辑框_本次变化 = nullptr;
    QPushButton* 按钮_复制 = nullptr;
    QPushButton* 按钮_关闭 = nullptr;
};

}  // namespace qinghe
