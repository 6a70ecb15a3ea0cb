#include "app/bulk_keywords_dialog.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qinghe {

BulkKeywordsDialog::BulkKeywordsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("批量添加关键词"));
    setWindowTitle(QStringLiteral("批量添加关键词"));
    resize(360, 320);

    标签_说明 = new QLabel(QStringLiteral("每行一个关键词（Ctrl+Enter 确定）："), this);
    标签_说明->setObjectName(QStringLiteral("标签_说明"));
    编辑框_批量关键词 = new QPlainTextEdit(this);
    编辑框_批量关键词->setObjectName(QStringLiteral("编辑框_批量关键词"));
    编辑框_批量关键词->setLineWrapMode(QPlainTextEdit::NoWrap);
    编辑框_批量关键词->installEventFilter(this);
    标签_提示 = new QLabel(this);
    标签_提示->setObjectName(QStringLiteral("标签_提示"));
    标签_提示->setTextFormat(Qt::PlainText);
    标签_提示->setWordWrap(true);
    标签_提示->hide();
    按钮组 = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    按钮组->setObjectName(QStringLiteral("按钮组"));
    按钮组->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    按钮组->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(按钮组, &QDialogButtonBox::accepted, this, &BulkKeywordsDialog::submitted);
    connect(按钮组, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(标签_说明);
    layout->addWidget(编辑框_批量关键词, 1);
    layout->addWidget(标签_提示);
    layout->addWidget(按钮组);
    编辑框_批量关键词->setFocus();
}

QString BulkKeywordsDialog::Lines() const {
    // The raw text: the plain text would turn no-break spaces into spaces. Both
    // separators are line ends typed into the box (Enter, Shift+Enter).
    QString lines = 编辑框_批量关键词->document()->toRawText();
    lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return lines;
}

void BulkKeywordsDialog::SetLines(const QString& lines) {
    // One line end for the box: a CR would stay inside a line there.
    QString text = lines;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    编辑框_批量关键词->setPlainText(text);
    编辑框_批量关键词->selectAll();
}

void BulkKeywordsDialog::SetNote(const QString& note) {
    标签_提示->setText(note);
    标签_提示->setVisible(!note.isEmpty());
}

QString BulkKeywordsDialog::Note() const {
    return 标签_提示->text();
}

bool BulkKeywordsDialog::eventFilter(QObject* watched, QEvent* event) {
    // Ctrl+Enter would otherwise start a new line in the box.
    if (watched == 编辑框_批量关键词 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & Qt::ControlModifier)) {
            emit submitted();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace qinghe
