/*
 * A modal dialog with an amount box and a capitals box. "转换" parses the amount as a
 * single-precision number and writes amountToCapitals of it into the capitals box, and "复制" puts
 * that text on the clipboard. Each box and button is passed through tagged with a form name and a
 * caption, and each label is the buddy of its box.
 */
#include "tools/AmountCapitalsWindow.h"

#include "core/NumberFormat.h"
#include "tools/AmountCapitals.h"
#include "ui/ControlNames.h"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {
AmountCapitalsWindow::AmountCapitalsWindow(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("数值转换到金额"));
    setModal(true);

    auto* grid = new QGridLayout;
    auto* amountLabel = new QLabel(QStringLiteral("金额："), this);
    // The boxes are kept as members because both slots read and write them; the buttons and labels
    // are owned by the dialog.
    m_amount = tagged(new QLineEdit(this), QStringLiteral("金额_编辑框"), QStringLiteral("金额"));
    amountLabel->setBuddy(m_amount);
    auto* capitalsLabel = new QLabel(QStringLiteral("大写："), this);
    m_capitals = tagged(new QLineEdit(this), QStringLiteral("大写_编辑框"), QStringLiteral("大写"));
    capitalsLabel->setBuddy(m_capitals);
    grid->addWidget(amountLabel, 0, 0);
    grid->addWidget(m_amount, 0, 1);
    grid->addWidget(capitalsLabel, 1, 0);
    grid->addWidget(m_capitals, 1, 1);

    auto* convertButton = tagged(new QPushButton(QStringLiteral("转换"), this), QStringLiteral("按钮_转换"),
                                 QStringLiteral("转换"));
    auto* copyButton = tagged(new QPushButton(QStringLiteral("复制"), this), QStringLiteral("按钮_复制"),
                              QStringLiteral("复制"));
    connect(convertButton, &QPushButton::clicked, this, &AmountCapitalsWindow::convert);
    connect(copyButton, &QPushButton::clicked, this, &AmountCapitalsWindow::copy);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(convertButton);
    buttons->addWidget(copyButton);

    // The layout is installed on the dialog itself, with the caption line on top, the two-row grid
    // below it and then the right-aligned buttons.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("数值到金额大写（保留两位小数）"), this));
    layout->addLayout(grid);
    layout->addLayout(buttons);
    resize(420, 160);
    m_amount->setFocus();
}

void AmountCapitalsWindow::convert()
{
    // The text is not checked here, so whatever parseSingle returns for non-numeric text is what
    // gets converted.
    m_capitals->setText(QString::fromStdString(amountToCapitals(parseSingle(m_amount->text().toStdString()))));
}

void AmountCapitalsWindow::copy()
{
    // An empty capitals box leaves the clipboard unchanged.
    if (!m_capitals->text().isEmpty()) QApplication::clipboard()->setText(m_capitals->text());
}

} // namespace ostrel
