// The dialog of many keywords at once: a multi-line box, one keyword per line,
// filled by typing, pasting or importing a file. It does not add anything itself:
// OK (or Ctrl+Enter) asks for the lines to be added, and the window closes the
// dialog or leaves it open with a note and the lines that were not added.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;

namespace qinghe {

class BulkKeywordsDialog : public QDialog {
    Q_OBJECT
public:
    explicit BulkKeywordsDialog(QWidget* parent);

    QString Lines() const;
    // Replaces the box's text; all of it is selected, so typing replaces it.
    void SetLines(const QString& lines);
    // Shown under the box; an empty text hides it.
    void SetNote(const QString& note);
    QString Note() const;

signals:
    // OK or Ctrl+Enter.
    void submitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* 标签_说明 = nullptr;
    QPlainTextEdit* 编辑框_批量关键词 = nullptr;
    QLabel* 标签_提示 = nullptr;
    QDialogButtonBox* 按钮组 = nullptr;
};

}  // namespace qinghe
