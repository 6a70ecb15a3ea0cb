#include "app/engines_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/qt_text.h"

namespace qinghe {

EnginesDialog::EnginesDialog(QWidget* parent, const Settings& settings) : QDialog(parent) {
    setObjectName(QStringLiteral("窗口_搜索引擎"));
    setWindowTitle(QStringLiteral("搜索引擎"));

    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("百度排名总会查询；另外查询："), this);
    note->setObjectName(QStringLiteral("标签_说明"));
    layout->addWidget(note);
    const auto box = [&](QCheckBox*& member, const char* name, EngineId engine) {
        member = new QCheckBox(ToQString(EngineName(engine)), this);
        member->setObjectName(QString::fromUtf8(name));
        layout->addWidget(member);
        m_boxes[engine] = member;
    };
    box(选择框_百度移动, "选择框_百度移动", EngineId::BaiduMobile);
    选择框_百度移动->setToolTip(QStringLiteral("与右键菜单的“同时查询移动排名”相同"));
    box(选择框_360, "选择框_360", EngineId::So360);
    box(选择框_搜狗, "选择框_搜狗", EngineId::Sogou);
    box(选择框_神马, "选择框_神马", EngineId::Shenma);
    box(选择框_必应, "选择框_必应", EngineId::Bing);

    按钮_确定 = new QPushButton(QStringLiteral("确定"), this);
    按钮_确定->setObjectName(QStringLiteral("按钮_确定"));
    按钮_取消 = new QPushButton(QStringLiteral("取消"), this);
    按钮_取消->setObjectName(QStringLiteral("按钮_取消"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(按钮_确定);
    buttons->addWidget(按钮_取消);
    layout->addLayout(buttons);
    connect(按钮_确定, &QPushButton::clicked, this, &EnginesDialog::Accept);
    connect(按钮_取消, &QPushButton::clicked, this, &QDialog::reject);
    ShowSettings(settings);
}

void EnginesDialog::ShowSettings(const Settings& settings) {
    for (const auto& [engine, box] : m_boxes) {
        const bool chosen =
            engine == EngineId::BaiduMobile
                ? settings.mobileRanks
                : std::find(settings.otherEngines.begin(), settings.otherEngines.end(), engine) !=
                      settings.otherEngines.end();
        box->setChecked(chosen);
    }
}

void EnginesDialog::ShowMobileRanks(bool on) {
    选择框_百度移动->setChecked(on);
}

Settings EnginesDialog::Chosen(Settings settings) const {
    settings.mobileRanks = 选择框_百度移动->isChecked();
    settings.otherEngines.clear();
    for (const EngineId engine : AllEngines()) {
        const auto box = m_boxes.find(engine);
        if (engine != EngineId::BaiduMobile && box != m_boxes.end() && box->second->isChecked())
            settings.otherEngines.push_back(engine);
    }
    return settings;
}

void EnginesDialog::Accept() {
    const Settings choice = Chosen(Settings{});
    emit chosen(choice.mobileRanks, choice.otherEngines);
    accept();
}

}  // namespace qinghe
