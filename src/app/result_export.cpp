#include "app/result_export.h"

#include <array>
#include <string_view>
#include <utility>

#include "app/keyword_table.h"
#include "app/qt_text.h"
#include "form/form.h"
#include "text/charset.h"
#include "text/csv.h"

namespace qinghe {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
const Text kNoteSeparator = "; ";

// The note columns of one result column, and whether any row has text for them.
struct NoteColumns {
    int source;  // the result column whose tooltips they come from
    std::array<Text, 2> titles;
    std::vector<ResultNotes> notes;  // per row; empty until a row has a tooltip
    bool anyLanding = false;
    bool anyChange = false;
};

void AddNote(Text& notes, std::string_view line) {
    if (!notes.empty())
        notes += kNoteSeparator;
    notes += Text(line);
}

}  // namespace

TableWriter::TableWriter(TableFormat format)
    : m_format(format), m_separator(format == TableFormat::Csv ? ',' : '\t') {}

void TableWriter::AddCell(const Text& cell) {
    if (m_rowStarted)
        m_text += m_separator;
    m_rowStarted = true;
    AppendCsvField(m_text, cell.view(), m_separator);
}

void TableWriter::EndRow() {
    m_text += m_format == TableFormat::Csv ? "\r\n" : "\n";
    m_rowStarted = false;
}

Bytes TableWriter::Finish() {
    const Text utf8 = AnsiToUtf8(Text(std::exchange(m_text, {})));
    m_rowStarted = false;
    if (m_format != TableFormat::Csv)
        return Bytes(utf8.view());
    std::string out;
    out.reserve(kUtf8ByteOrderMark.size() + utf8.size());
    out += kUtf8ByteOrderMark;
    out += utf8.view();
    return Bytes(out);
}

ResultNotes SplitResultToolTip(const Text& toolTip) {
    static const Text kChangeMark = Gbk(u8"上次");
    ResultNotes notes;
    const std::string_view text = toolTip.view();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        // A position without an address ("12") has no landing page to list.
        if (line.starts_with(kChangeMark.view()))
            AddNote(notes.change, line);
        else if (line.find(' ') != std::string_view::npos)
            AddNote(notes.landing, line);
        start = end + 1;
    }
    return notes;
}

Bytes ResultTable(const KeywordModel& model, TableFormat format) {
    const int rows = model.RowCount();
    const int shown = model.ShownColumnCount();

    std::vector<NoteColumns> noteColumns;
    noteColumns.push_back({kColumnRank, {Gbk(u8"落地页"), Gbk(u8"变化")}, {}});
    if (model.MobileColumnShown())
        noteColumns.push_back({kColumnMobileRank, {Gbk(u8"移动落地页"), Gbk(u8"移动变化")}, {}});
    for (NoteColumns& column : noteColumns) {
        for (int row = 0; row < rows; ++row) {
            const Text tip = model.ReadCellToolTip(row, column.source);
            if (tip.empty())
                continue;
            if (column.notes.empty())
                column.notes.resize(static_cast<std::size_t>(rows));
            ResultNotes& notes = column.notes[static_cast<std::size_t>(row)];
            notes = SplitResultToolTip(tip);
            column.anyLanding = column.anyLanding || !notes.landing.empty();
            column.anyChange = column.anyChange || !notes.change.empty();
        }
    }

    TableWriter table(format);
    for (int c = 0; c < shown; ++c)
        table.AddCell(ToText(model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
    for (const NoteColumns& column : noteColumns) {
        if (column.anyLanding)
            table.AddCell(column.titles[0]);
        if (column.anyChange)
            table.AddCell(column.titles[1]);
    }
    table.EndRow();

    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < shown; ++c)
            table.AddCell(model.ReadCell(row, c));
        for (const NoteColumns& column : noteColumns) {
            const ResultNotes* notes =
                column.notes.empty() ? nullptr : &column.notes[static_cast<std::size_t>(row)];
            if (column.anyLanding)
                table.AddCell(notes != nullptr ? notes->landing : Text());
            if (column.anyChange)
                table.AddCell(notes != nullptr ? notes->change : Text());
        }
        table.EndRow();
    }
    return table.Finish();
}

}  // namespace qinghe
