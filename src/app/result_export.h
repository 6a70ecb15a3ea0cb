// The whole ranking list as a table for other programs: tab-separated text for
// the clipboard (a spreadsheet pastes it as a table) and CSV for a file.
//
// Columns: the columns the list view shows, titles and cells exactly as shown
// (编号, 关键词, 百度排名, and each further engine's column while it is shown);
// then, for each shown result column, the run's landing pages ("落地页") and the
// change since the previous check ("变化"), or "移动落地页" and "移动变化" for
// 移动排名, "360落地页" … for the others. Only columns some row has text for are
// written. The notes come from the run's model, never from the cells' tooltips.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "query/run_model.h"
#include "text/text.h"

namespace qinghe {

class KeywordModel;

enum class TableFormat {
    TabSeparated,  // UTF-8, rows end in LF
    Csv,           // UTF-8 after a byte-order mark, rows end in CR LF
};

// Builds a table cell by cell. A cell holding a separator, a line end or a
// double quote is put in double quotes, each quote in it doubled, which both
// spreadsheet pastes and CSV readers undo.
class TableWriter {
public:
    explicit TableWriter(TableFormat format);
    void AddCell(const Text& cell);
    void EndRow();
    // The table in UTF-8 (with the byte-order mark for CSV); the writer is
    // left empty.
    Bytes Finish();

private:
    TableFormat m_format;
    char m_separator;
    std::string m_text;  // code page 936
    bool m_rowStarted = false;
};

// The two note columns of a result cell: its landing pages ("7  https://…",
// joined by "; ") and the change since the previous check.
struct ResultNotes {
    Text landing;
    Text change;
};
ResultNotes NotesOf(const KeywordResult& result, const Text& change);

// The notes of a row's result column (a model column); empty when the row has
// no result there.
using NotesOfCell = std::function<ResultNotes(int row, int column)>;

// Every row of the model, column titles first.
Bytes ResultTable(const KeywordModel& model, const NotesOfCell& notesOf, TableFormat format);

}  // namespace qinghe
