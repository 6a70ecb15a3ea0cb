// The whole ranking list as a table for other programs: tab-separated text for
// the clipboard (a spreadsheet pastes it as a table) and CSV for a file.
//
// Columns: the columns the list view shows, titles and cells exactly as shown
// (编号, 关键词, 百度排名, and 移动排名 while it is shown); then, for each shown
// result column whose cells carry tooltips, what the tooltips say: "落地页" (the
// landing pages) and "变化" (the change since the previous check), or
// "移动落地页" and "移动变化" for 移动排名. Only columns some row has text for are
// written.
#pragma once

#include <string>
#include <vector>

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

// What a result cell's tooltip says, split into the two export columns: lines
// beginning with "上次" give the change since the previous check, every other
// line a landing page. Lines of one kind are joined by "; ".
struct ResultNotes {
    Text landing;
    Text change;
};
ResultNotes SplitResultToolTip(const Text& toolTip);

// Every row of the model, column titles first.
Bytes ResultTable(const KeywordModel& model, TableFormat format);

}  // namespace qinghe
