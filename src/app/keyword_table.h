// The ranking list: a table model holding the rows as code-page-936 texts and a
// report-style view over it. Rows arrive from the handlers one call at a time
// (a site of 100 000 keywords means 300 000 calls), so the model stores them at
// once and tells the view in one batch: at the next event processing or when
// the window calls Flush at the end of a handler.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QTableView>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "form/form.h"
#include "text/text.h"

class QAction;

namespace qinghe {

class KeywordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The rows hold every column of the form (kColumnCount): 编号, 关键词,
    // 百度排名, then one result column per further engine. The view shows the
    // first three always and an engine's column only while it is chosen.
    static constexpr int kFixedColumns = 3;

    explicit KeywordModel(QObject* parent = nullptr);

    // What the view knows: rows up to the last flush.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // What the handlers see: every row, flushed or not.
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    void RemoveAllRows();
    int AppendRow();
    // Cells outside the table are ignored; reading them gives the empty text.
    void WriteCell(int row, int column, const Text& text);
    Text ReadCell(int row, int column) const;
    // A cell's tooltip and background colour (invalid: the view's own). Both are
    // dropped with the rows.
    void WriteCellToolTip(int row, int column, const Text& text);
    Text ReadCellToolTip(int row, int column) const;
    void WriteCellColour(int row, int column, const QColor& colour);
    QColor ReadCellColour(int row, int column) const;
    // Drops every tooltip and colour of one column (the rank history's marks,
    // when a query starts over the column).
    void ClearColumnExtras(int column);

    // Whether the view shows a result column (移动排名 and the further engines').
    void SetColumnShown(int column, bool shown);
    bool ColumnShown(int column) const;
    int ShownColumnCount() const { return static_cast<int>(m_shownColumns.size()); }
    // The model column shown at a section of the view; -1 when none is.
    int ColumnAt(int section) const;

    // Announces appended rows and written cells to the views.
    void Flush();

private:
    struct CellExtras {
        Text toolTip;
        QColor colour;
    };
    void ScheduleFlush();
    void MarkDirty(int row);
    static std::int64_t CellKey(int row, int column) {
        return static_cast<std::int64_t>(row) * kColumnCount + column;
    }

    std::vector<std::array<Text, kColumnCount>> m_rows;
    std::vector<int> m_shownColumns{0, 1, 2};  // model columns in view order
    // Few cells have a tooltip or a colour; they are kept apart from the rows.
    std::unordered_map<std::int64_t, CellExtras> m_extras;
    int m_shown = 0;  // rows announced to the views
    int m_dirtyFirst = -1;
    int m_dirtyLast = -1;
    bool m_flushScheduled = false;
};

// Report style: grid lines, one whole row selected at a time, headers that do
// not react to clicks, no editing, no sorting, the selection drawn only while
// the view has the focus. Ctrl+C and the context menu's "复制" copy the
// selected row as its shown cells separated by tabs.
class KeywordTableView : public QTableView {
    Q_OBJECT
public:
    KeywordTableView(QWidget* parent, KeywordModel* model);

    KeywordModel* keywordModel() const { return m_model; }
    int SelectedRow() const;
    // The selected row's cells joined by tabs; empty when no row is selected.
    QString SelectedRowText() const;
    void CopySelectedRow() const;
    QAction* copyAction() const { return m_copy; }

signals:
    // A row has become the current (focused) row; it is selected by then.
    void rowGainedFocus(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void OnCurrentRowChanged(const QModelIndex& current);

    KeywordModel* m_model;
    QAction* m_copy;
    bool m_inFocusIn = false;
};

}  // namespace qinghe
