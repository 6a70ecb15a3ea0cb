// "搜索引擎…": which engines a run asks besides Baidu. Baidu's mobile pages are
// the same choice as the menu's "同时查询移动排名"; the others get a column of
// their own in the list while chosen.
#pragma once

#include <QDialog>
#include <map>

#include "query/run_model.h"
#include "tracking/settings.h"

class QCheckBox;
class QPushButton;

namespace qinghe {

class EnginesDialog : public QDialog {
    Q_OBJECT
public:
    EnginesDialog(QWidget* parent, const Settings& settings);

    // Ticks the boxes from the settings (the menu may have changed them).
    void ShowSettings(const Settings& settings);
    // The menu's "同时查询移动排名" changed while the dialog is open: only its
    // box follows, the other boxes keep what was ticked.
    void ShowMobileRanks(bool on);
    // The settings with the boxes' choice: mobileRanks and otherEngines, in
    // column order; everything else as given.
    Settings Chosen(Settings settings) const;
    // 确定: tells the window the choice and closes.
    void Accept();

signals:
    void chosen(bool mobileRanks, std::vector<qinghe::EngineId> otherEngines);

private:
    std::map<EngineId, QCheckBox*> m_boxes;
    QCheckBox* 选择框_百度移动 = nullptr;
    QCheckBox* 选择框_360 = nullptr;
    QCheckBox* 选择框_搜狗 = nullptr;
    QCheckBox* 选择框_神马 = nullptr;
    QCheckBox* 选择框_必应 = nullptr;
    QPushButton* 按钮_确定 = nullptr;
    QPushButton* 按钮_取消 = nullptr;
};

}  // namespace qinghe
