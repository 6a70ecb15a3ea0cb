#include "app/result_export.h"

#include <array>
#include <string_view>
#include <utility>

#include "app/keyword_table.h"
#include "app/qt_text.h"
#include "form/form.h"
#include "query/run_model.h"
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

ResultNotes NotesOf(const KeywordResult& result, const Text& change) {
    ResultNotes notes;
    for (const RankedPosition& p : result.positions) {
        // A position without an address has no landing page to list.
        if (!p.landingUrl.empty())
            AddNote(notes.landing, JoinText(p.position, "  ", p.landingUrl).view());
    }
    notes.change = change;
    return notes;
}

Bytes ResultTable(const KeywordModel& model, const NotesOfCell& notesOf, TableFormat format) {
    const int rows = model.RowCount();
    const int shown = model.ShownColumnCount();

    std::vector<NoteColumns> noteColumns;
    for (int section = KeywordModel::kFixedColumns - 1; section < shown; ++section) {
        const int column = model.ColumnAt(section);
        const Text prefix = column == kColumnRank ? Text()
                            : column == kColumnMobileRank
                                ? Gbk(u8"移动")
                                : EngineName(static_cast<EngineId>(column - kColumnRank));
        noteColumns.push_back(
            {column, {JoinText(prefix, Gbk(u8"落地页")), JoinText(prefix, Gbk(u8"变化"))}, {}});
    }
    for (NoteColumns& column : noteColumns) {
        for (int row = 0; row < rows && notesOf; ++row) {
            ResultNotes notes = notesOf(row, column.source);
            if (notes.landing.empty() && notes.change.empty())
                continue;
            if (column.notes.empty())
                column.notes.resize(static_cast<std::size_t>(rows));
            column.anyLanding = column.anyLanding || !notes.landing.empty();
            column.anyChange = column.anyChange || !notes.change.empty();
            column.notes[static_cast<std::size_t>(row)] = std::move(notes);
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
            table.AddCell(model.ReadCell(row, model.ColumnAt(c)));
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
