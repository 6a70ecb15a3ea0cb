#include "app/keyword_list_actions.h"

#include <algorithm>

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSaveFile>

#include "app/bulk_keywords_dialog.h"
#include "app/keyword_table.h"
#include "app/qt_text.h"
#include "app/result_export.h"
#include "form/form.h"
#include "text/charset.h"

namespace qinghe {

namespace {

QAction* MakeAction(QObject* parent, const QString& text, const QKeySequence& shortcut = {},
                    Qt::ShortcutContext context = Qt::WidgetShortcut) {
    auto* action = new QAction(text, parent);
    action->setObjectName(text);
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        action->setShortcutContext(context);
        action->setShortcutVisibleInContextMenu(true);
    }
    return action;
}

QAction* MakeSeparator(QObject* parent) {
    auto* separator = new QAction(parent);
    separator->setSeparator(true);
    return separator;
}

Bytes ToUtf8Bytes(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Bytes(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString FromUtf8Bytes(const Bytes& bytes) {
    return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qsizetype>(bytes.size()));
}

}  // namespace

KeywordListActions::KeywordListActions(
    QWidget* window, Form& form, KeywordTableView* list, QLineEdit* keywordBox,
    std::function<KeywordsAdded(const KeywordLines&)> addKeywords,
    std::function<QString()> statusText, NotesOfCell notesOf)
    : QObject(window),
      m_window(window),
      m_form(form),
      m_list(list),
      m_keywordBox(keywordBox),
      m_addKeywords(std::move(addKeywords)),
      m_statusText(std::move(statusText)),
      m_notesOf(std::move(notesOf)),
      m_copyAll(MakeAction(list, QStringLiteral("复制全部"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C))),
      m_export(MakeAction(list, QStringLiteral("导出结果…"))),
      // The list is part of the window: the shortcut works anywhere in it.
      m_bulkAdd(MakeAction(list, QStringLiteral("批量添加关键词…"),
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), Qt::WindowShortcut)),
      m_import(MakeAction(list, QStringLiteral("导入关键词…"))) {
    setObjectName(QStringLiteral("KeywordListActions"));
    list->addActions(
        {MakeSeparator(list), m_copyAll, m_export, MakeSeparator(list), m_bulkAdd, m_import});
    connect(m_copyAll, &QAction::triggered, this, &KeywordListActions::CopyAll);
    connect(m_export, &QAction::triggered, this, &KeywordListActions::ExportResults);
    connect(m_bulkAdd, &QAction::triggered, this,
            [this] { OpenBulkDialog(QGuiApplication::clipboard()->text()); });
    connect(m_import, &QAction::triggered, this, &KeywordListActions::ImportKeywords);

    m_keywordBoxText = keywordBox->text();
    connect(keywordBox, &QLineEdit::textEdited, this, &KeywordListActions::OnKeywordBoxEdited);
    // The box's own text, not the signal's: when the edit handler puts the old
    // text back, the edit's own signal, carrying the edited text, comes after.
    connect(keywordBox, &QLineEdit::textChanged, this,
            [this] { m_keywordBoxText = m_keywordBox->text(); });
    // Where the next edit puts its text: signalled after the edit's own text.
    const auto noteEditStart = [this] {
        m_editStart = m_keywordBox->hasSelectedText() ? m_keywordBox->selectionStart()
                                                      : m_keywordBox->cursorPosition();
    };
    noteEditStart();
    connect(keywordBox, &QLineEdit::cursorPositionChanged, this, noteEditStart);
    connect(keywordBox, &QLineEdit::selectionChanged, this, noteEditStart);
}

// ---- copy all and export ------------------------------------------------------

void KeywordListActions::CopyAll() {
    const Bytes table = ResultTable(*m_list->keywordModel(), m_notesOf, TableFormat::TabSeparated);
    QGuiApplication::clipboard()->setText(FromUtf8Bytes(table));
}

void KeywordListActions::ExportResults() {
    const QString name = ChooseFile(true);
    if (name.isEmpty())
        return;
    const Bytes table = ResultTable(*m_list->keywordModel(), m_notesOf, TableFormat::Csv);
    QSaveFile file(name);
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char*>(table.data()),
                   static_cast<qint64>(table.size())) == static_cast<qint64>(table.size()) &&
        file.commit();
    m_form.WriteStatus(written ? Gbk(u8"导出结果成功！") : Gbk(u8"导出结果失败！"));
}

// ---- bulk adding and import ----------------------------------------------------

void KeywordListActions::OpenBulkDialog(const QString& lines) {
    if (m_dialog == nullptr) {
        m_dialog = new BulkKeywordsDialog(m_window);
        m_dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_dialog, &BulkKeywordsDialog::submitted, this,
                &KeywordListActions::OnBulkSubmitted);
    }
    m_dialog->SetLines(lines);
    m_dialog->SetNote(QString());
    m_dialog->open();
}

void KeywordListActions::OnBulkSubmitted() {
    const KeywordLines lines = SplitKeywordLines(ToUtf8Bytes(m_dialog->Lines()));
    const KeywordsAdded added = m_addKeywords(lines);
    if (added.done && lines.unstorable.empty()) {
        m_dialog->accept();
        return;
    }
    // Nothing is lost: what was not added stays in the box, with the reason.
    if (added.done) {
        QStringList rest;
        for (const Bytes& line : lines.unstorable)
            rest << FromUtf8Bytes(line);
        m_dialog->SetLines(rest.join(QLatin1Char('\n')));
        m_dialog->SetNote(m_statusText() + QLatin1Char('\n') +
                          ToQString(Gbk(u8"以下关键词含有无法保存的字符，未添加：")));
    } else {
        m_dialog->SetNote(m_statusText());
    }
}

void KeywordListActions::ImportKeywords() {
    const QString name = ChooseFile(false);
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        m_form.WriteStatus(Gbk(u8"导入关键词失败！"));
        return;
    }
    const QByteArray content = file.readAll();
    const KeywordFileKind kind =
        QFileInfo(name).suffix().compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0
            ? KeywordFileKind::Csv
            : KeywordFileKind::Text;
    const Bytes lines = ReadKeywordFile(
        Bytes(std::string_view(content.constData(), static_cast<std::size_t>(content.size()))),
        kind);
    OpenBulkDialog(FromUtf8Bytes(lines));
}

QString KeywordListActions::ChooseFile(bool forSaving) {
    if (!m_fileNames.empty()) {
        QString name = m_fileNames.front();
        m_fileNames.pop_front();
        return name;
    }
    QFileDialog dialog(m_window);
    if (forSaving) {
        dialog.setWindowTitle(QStringLiteral("导出结果"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QStringLiteral("CSV 文件 (*.csv)"));
        dialog.setDefaultSuffix(QStringLiteral("csv"));
        const QString site = ToQString(m_form.ReadComboText(ComboBox::组合框_网站列表));
        dialog.selectFile(QDir::home().filePath(
            (site.isEmpty() ? QStringLiteral("排名结果") : site) + QStringLiteral(".csv")));
    } else {
        dialog.setWindowTitle(QStringLiteral("导入关键词"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(
            {QStringLiteral("关键词文件 (*.txt *.csv)"), QStringLiteral("所有文件 (*)")});
        dialog.setDirectory(QDir::home());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// ---- pasting several lines into the keyword box ---------------------------------

void KeywordListActions::OnKeywordBoxEdited(const QString& text) {
    const QString before = m_keywordBoxText;
    // What the edit put in. A paste, a drop or typing replaces the selection (or
    // inserts at the cursor) and leaves the cursor after what it put in; the
    // text around it is the old text's.
    const qsizetype end = m_keywordBox->cursorPosition();
    qsizetype tail = text.size() - end;
    qsizetype head = std::min(m_editStart, before.size() - tail);
    if (head < 0 || head > end || tail < 0 ||
        QStringView(text).first(head) != QStringView(before).first(head) ||
        QStringView(text).last(tail) != QStringView(before).last(tail)) {
        // Something else (an undo): what lies between the common beginning and end.
        head = 0;
        while (head < before.size() && head < text.size() && before[head] == text[head])
            ++head;
        tail = 0;
        while (tail < before.size() - head && tail < text.size() - head &&
               before[before.size() - 1 - tail] == text[text.size() - 1 - tail]) {
            ++tail;
        }
    }
    const QString inserted = text.mid(head, text.size() - head - tail);
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    if (!inserted.contains(kLineEnd))
        return;

    QStringList lines = inserted.split(kLineEnd);
    lines.removeAll(QString());
    if (lines.size() >= 2) {
        m_keywordBox->setText(before);
        m_keywordBox->setCursorPosition(static_cast<int>(head));
        OpenBulkDialog(inserted);
        return;
    }
    // One line with line ends around it (a spreadsheet's single cell): the line.
    const QString line = lines.value(0);
    m_keywordBox->setText(before.left(head) + line + before.right(tail));
    m_keywordBox->setCursorPosition(static_cast<int>(head + line.size()));
}

}  // namespace qinghe
