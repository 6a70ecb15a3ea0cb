// The window's controls as plain data, for running the store and the rank
// runner with no window at all. Nothing is shown: the command line reads what
// it needs from the run's model. Time is the real clock.
#pragma once

#include <array>
#include <vector>

#include "form/form.h"

namespace qinghe {

class ConsoleForm : public Form {
public:
    ConsoleForm();

    // Picks entry i of the site list as a user does: the selection and the text
    // field both change.
    void PickSite(int index);
    // Selects entry i of the range list (0 for 100 .. 7 for 800), text included.
    void PickRange(int index);
    // Index of the site list's entry equal to the text, -1 when none is.
    int FindSiteEntry(const Text& site);
    int SiteEntryCount() const { return static_cast<int>(m_sites.entries.size()); }
    const Text& LastStatus() const { return m_status; }

    Text ReadEditText(EditBox box) override;
    void WriteEditText(EditBox box, const Text& text) override;
    Text ReadComboText(ComboBox box) override;
    void WriteComboText(ComboBox box, const Text& text) override;
    int ComboSelectedIndex(ComboBox box) override;
    Text ComboEntryText(ComboBox box, int index) override;
    void ClearCombo(ComboBox box) override;
    void AppendComboEntry(ComboBox box, const Text& text) override;
    void RemoveAllRows() override;
    int AppendRow() override;
    void WriteCell(int row, int column, const Text& text) override;
    Text ReadCell(int row, int column) override;
    void WriteCellToolTip(int row, int column, const Text& text) override;
    int SelectedRow() override;
    void WriteStatus(const Text& text) override;
    void ShowControl(Control control, bool shown) override;
    bool Confirm(const Text& message, const Text& caption) override;
    void OpenUrl(const Text& address) override;
    std::int64_t CurrentTime() override;

private:
    struct Combo {
        std::vector<Text> entries;
        int selected = -1;
        Text text;
    };
    struct Row {
        std::array<Text, kColumnCount> cells;
        std::array<Text, kColumnCount> toolTips;
    };
    Combo& ComboOf(ComboBox box);
    Text& EditOf(EditBox box);
    bool HasCell(int row, int column) const;

    Text m_siteAddress;
    Text m_keyword;
    Combo m_sites;
    Combo m_ranges;
    std::vector<Row> m_rows;
    Text m_status;
};

}  // namespace qinghe
