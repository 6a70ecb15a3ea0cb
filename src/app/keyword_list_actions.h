// Many keywords at once, in the window: the list view's menu entries 复制全部
// (Ctrl+Shift+C in the list), 导出结果…, 批量添加关键词… (Ctrl+Shift+V in the
// window) and 导入关键词…, the bulk dialog they open, and the keyword box's paste
// of several lines, which opens that dialog instead of flattening the lines.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>

#include "app/bulk_keywords_dialog.h"
#include "app/result_export.h"
#include "store/site_store.h"

class QAction;
class QLineEdit;
class QWidget;

namespace qinghe {

class Form;
class KeywordTableView;

class KeywordListActions : public QObject {
    Q_OBJECT
public:
    // addKeywords runs the store's AddKeywords as an event handler of the window;
    // statusText reads the status pane; notesOf gives the run's notes of a cell
    // for copying and exporting.
    KeywordListActions(QWidget* window, Form& form, KeywordTableView* list, QLineEdit* keywordBox,
                       std::function<KeywordsAdded(const KeywordLines&)> addKeywords,
                       std::function<QString()> statusText, NotesOfCell notesOf);

    QAction* copyAllAction() const { return m_copyAll; }
    QAction* exportAction() const { return m_export; }
    QAction* bulkAddAction() const { return m_bulkAdd; }
    QAction* importAction() const { return m_import; }

    // Every row with the column titles, tab-separated, onto the clipboard.
    void CopyAll();
    void ExportResults();
    // Opens the bulk dialog holding the lines (window-modal, without waiting).
    void OpenBulkDialog(const QString& lines);
    void ImportKeywords();
    // The bulk dialog while it is open.
    BulkKeywordsDialog* bulkDialog() const { return m_dialog; }

    // Test hook: while names are queued, the file dialogs of 导入关键词… and
    // 导出结果… take the next one instead of asking (an empty name is Cancel).
    void QueueFileName(const QString& name) { m_fileNames.push_back(name); }

private:
    QString ChooseFile(bool forSaving);
    void OnKeywordBoxEdited(const QString& text);
    void OnBulkSubmitted();

    QWidget* m_window;
    Form& m_form;
    KeywordTableView* m_list;
    QLineEdit* m_keywordBox;
    std::function<KeywordsAdded(const KeywordLines&)> m_addKeywords;
    std::function<QString()> m_statusText;
    NotesOfCell m_notesOf;
    QAction* m_copyAll;
    QAction* m_export;
    QAction* m_bulkAdd;
    QAction* m_import;
    QPointer<BulkKeywordsDialog> m_dialog;
    QString m_keywordBoxText;   // the keyword box's text before the latest edit
    qsizetype m_editStart = 0;  // where the keyword box's next edit begins
    std::deque<QString> m_fileNames;
};

}  // namespace qinghe
