#include "cli/console_form.h"

#include <chrono>

namespace qinghe {

ConsoleForm::ConsoleForm() {
    // The range list as the window creates it: entry 0 selected.
    for (const char* range : {"100", "200", "300", "400", "500", "600", "700", "800"}) {
        m_ranges.entries.push_back(range);
    }
    PickRange(0);
}

void ConsoleForm::PickSite(int index) {
    m_sites.selected = index;
    m_sites.text = ComboEntryText(ComboBox::组合框_网站列表, index);
}

void ConsoleForm::PickRange(int index) {
    m_ranges.selected = index;
    m_ranges.text = ComboEntryText(ComboBox::组合框_搜索范围, index);
}

int ConsoleForm::FindSiteEntry(const Text& site) {
    for (std::size_t i = 0; i < m_sites.entries.size(); ++i) {
        if (m_sites.entries[i] == site)
            return static_cast<int>(i);
    }
    return -1;
}

ConsoleForm::Combo& ConsoleForm::ComboOf(ComboBox box) {
    return box == ComboBox::组合框_网站列表 ? m_sites : m_ranges;
}

Text& ConsoleForm::EditOf(EditBox box) {
    return box == EditBox::编辑框_网站地址 ? m_siteAddress : m_keyword;
}

bool ConsoleForm::HasCell(int row, int column) const {
    return row >= 0 && row < static_cast<int>(m_rows.size()) && column >= 0 &&
           column < kColumnCount;
}

Text ConsoleForm::ReadEditText(EditBox box) {
    return EditOf(box);
}

void ConsoleForm::WriteEditText(EditBox box, const Text& text) {
    EditOf(box) = text;
}

Text ConsoleForm::ReadComboText(ComboBox box) {
    return ComboOf(box).text;
}

void ConsoleForm::WriteComboText(ComboBox box, const Text& text) {
    ComboOf(box).text = text;
}

int ConsoleForm::ComboSelectedIndex(ComboBox box) {
    return ComboOf(box).selected;
}

Text ConsoleForm::ComboEntryText(ComboBox box, int index) {
    const Combo& combo = ComboOf(box);
    return index >= 0 && index < static_cast<int>(combo.entries.size()) ? combo.entries[index]
                                                                        : Text();
}

void ConsoleForm::ClearCombo(ComboBox box) {
    ComboOf(box) = Combo{};
}

void ConsoleForm::AppendComboEntry(ComboBox box, const Text& text) {
    ComboOf(box).entries.push_back(text);
}

void ConsoleForm::RemoveAllRows() {
    m_rows.clear();
}

int ConsoleForm::AppendRow() {
    m_rows.emplace_back();
    return static_cast<int>(m_rows.size()) - 1;
}

void ConsoleForm::WriteCell(int row, int column, const Text& text) {
    if (HasCell(row, column))
        m_rows[row].cells[column] = text;
}

Text ConsoleForm::ReadCell(int row, int column) {
    return HasCell(row, column) ? m_rows[row].cells[column] : Text();
}

void ConsoleForm::WriteCellToolTip(int row, int column, const Text& text) {
    if (HasCell(row, column))
        m_rows[row].toolTips[column] = text;
}

int ConsoleForm::SelectedRow() {
    return -1;
}

void ConsoleForm::WriteStatus(const Text& text) {
    m_status = text;
}

void ConsoleForm::ShowControl(Control, bool) {}

bool ConsoleForm::Confirm(const Text&, const Text&) {
    return false;
}

void ConsoleForm::OpenUrl(const Text&) {}

std::int64_t ConsoleForm::CurrentTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace qinghe
