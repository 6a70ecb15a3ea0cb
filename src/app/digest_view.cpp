#include "app/digest_view.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qinghe {

DigestView::DigestView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("窗口_本次变化"));
    setWindowTitle(QStringLiteral("本次变化"));
    resize(480, 360);
    编辑框_本次变化 = new QPlainTextEdit(this);
    编辑框_本次变化->setObjectName(QStringLiteral("编辑框_本次变化"));
    编辑框_本次变化->setReadOnly(true);
    编辑框_本次变化->setLineWrapMode(QPlainTextEdit::NoWrap);
    按钮_复制 = new QPushButton(QStringLiteral("复制"), this);
    按钮_复制->setObjectName(QStringLiteral("按钮_复制"));
    按钮_关闭 = new QPushButton(QStringLiteral("关闭"), this);
    按钮_关闭->setObjectName(QStringLiteral("按钮_关闭"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(按钮_复制);
    buttons->addWidget(按钮_关闭);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(编辑框_本次变化);
    layout->addLayout(buttons);
    connect(按钮_复制, &QPushButton::clicked, this, &DigestView::Copy);
    connect(按钮_关闭, &QPushButton::clicked, this, &QDialog::close);
}

void DigestView::ShowDigest(const QString& text) {
    编辑框_本次变化->setPlainText(text.isEmpty() ? QStringLiteral("还没有完成的查询") : text);
    按钮_复制->setEnabled(!text.isEmpty());
}

QString DigestView::Text() const {
    return 编辑框_本次变化->toPlainText();
}

void DigestView::Copy() const {
    QApplication::clipboard()->setText(编辑框_本次变化->toPlainText());
}

}  // namespace qinghe
