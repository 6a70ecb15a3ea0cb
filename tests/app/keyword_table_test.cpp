// The keyword table model: rows and cells are stored at once and announced to
// views in one batch, at the next event processing or an explicit flush; the
// result columns of engines not chosen are kept but not shown.
#include <QSignalSpy>

#include "app/keyword_table.h"
#include "tracking/rank_runner.h"
#include "window_fixture.h"

namespace qinghe::testing {
namespace {

class KeywordModelTest : public ::testing::Test {
protected:
    void SetUp() override { TestApp(); }
    KeywordModel model;
};

TEST_F(KeywordModelTest, AppendedRowsAreReadableAtOnceAndShownAfterOneBatch) {
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model.AppendRow(), i);
        model.WriteCell(i, 1, Gbk(u8"词"));
    }
    EXPECT_EQ(model.RowCount(), 3);
    EXPECT_EQ(model.ReadCell(2, 1), Gbk(u8"词"));
    EXPECT_EQ(model.rowCount(), 0);  // the views have not been told yet
    QCoreApplication::processEvents();
    EXPECT_EQ(model.rowCount(), 3);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(model.index(2, 1).data().toString(), U("词"));
}

TEST_F(KeywordModelTest, CellWritesOnShownRowsAreAnnouncedAsOneRange) {
    for (int i = 0; i < 10; ++i)
        model.AppendRow();
    model.Flush();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.WriteCell(7, 2, "7 ");
    model.WriteCell(3, 2, "3 ");
    EXPECT_TRUE(changed.isEmpty());
    model.Flush();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 7);
    EXPECT_EQ(model.index(7, 2).data().toString(), U("7 "));
}

TEST_F(KeywordModelTest, CellsOutsideTheTableAreIgnored) {
    model.AppendRow();
    for (auto [row, column] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, kColumnCount}}) {
        SCOPED_TRACE(std::to_string(row) + "," + std::to_string(column));
        model.WriteCell(row, column, "x");
        EXPECT_EQ(model.ReadCell(row, column), Text());
    }
    EXPECT_EQ(model.ReadCell(0, 0), Text());
}

TEST_F(KeywordModelTest, RemovingAllRowsDropsPendingOnesToo) {
    model.AppendRow();
    model.Flush();
    model.AppendRow();
    model.RemoveAllRows();
    QCoreApplication::processEvents();
    EXPECT_EQ(model.RowCount(), 0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
}

// Shown columns keep the model's order whatever order they are shown in; a
// hidden column keeps its cells, and the view reads each section's own column.
TEST_F(KeywordModelTest, ResultColumnsAreShownInModelOrderAndKeepTheirCells) {
    const int so360 = ResultColumnOf(EngineId::So360);
    const int bing = ResultColumnOf(EngineId::Bing);
    model.AppendRow();
    model.WriteCell(0, kColumnRank, "1 ");
    model.WriteCell(0, kColumnMobileRank, "2 ");
    model.WriteCell(0, so360, "3 ");
    model.WriteCell(0, bing, "4 ");
    model.WriteCellToolTip(0, so360, "3  https://a.com/");
    model.Flush();
    const auto headers = [&] {
        QStringList titles;
        for (int section = 0; section < model.columnCount(); ++section)
            titles << model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        return titles;
    };
    const auto cells = [&] {
        QStringList shown;
        for (int section = 0; section < model.columnCount(); ++section)
            shown << model.index(0, section).data().toString();
        return shown;
    };
    EXPECT_EQ(headers(), (QStringList{U("编号"), U("关键词"), U("百度排名")}));

    QSignalSpy inserted(&model, &QAbstractItemModel::columnsInserted);
    model.SetColumnShown(bing, true);
    model.SetColumnShown(so360, true);
    model.SetColumnShown(kColumnMobileRank, true);
    model.SetColumnShown(so360, true);  // already shown: nothing happens
    EXPECT_EQ(inserted.size(), 3);
    EXPECT_EQ(headers(), (QStringList{U("编号"), U("关键词"), U("百度排名"), U("移动排名"),
                                      U("360排名"), U("必应排名")}));
    EXPECT_EQ(cells(), (QStringList{"", "", "1 ", "2 ", "3 ", "4 "}));
    EXPECT_EQ(model.index(0, 4).data(Qt::ToolTipRole).toString(), U("3  https://a.com/"));
    EXPECT_EQ(model.ColumnAt(4), so360);
    EXPECT_EQ(model.ColumnAt(6), -1);

    model.SetColumnShown(kColumnMobileRank, false);
    EXPECT_EQ(headers(),
              (QStringList{U("编号"), U("关键词"), U("百度排名"), U("360排名"), U("必应排名")}));
    EXPECT_EQ(cells(), (QStringList{"", "", "1 ", "3 ", "4 "}));
    EXPECT_EQ(model.ReadCell(0, kColumnMobileRank), "2 ") << "a hidden column keeps its cells";
    EXPECT_FALSE(model.ColumnShown(kColumnMobileRank));

    // The fixed columns cannot be hidden, nor columns beyond the table shown.
    model.SetColumnShown(kColumnRank, false);
    model.SetColumnShown(kColumnCount, true);
    EXPECT_EQ(model.ShownColumnCount(), 5);
}

}  // namespace
}  // namespace qinghe::testing
