/*
 * A dialog that converts the typed amount into capital numerals on 转换 and copies the result to the
 * clipboard on 复制; the result box is the only state the two buttons share.
 */
#include "calculators/AmountCapitalsWindow.h"

#include "ui_AmountCapitalsWindow.h"

#include "core/NumberFormat.h"
#include "calculators/AmountCapitals.h"
#include "ui/ControlNames.h"
#include "ui/Text.h"

#include <QApplication>
#include <QClipboard>

namespace ostrel {

AmountCapitalsWindow::AmountCapitalsWindow(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AmountCapitalsWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    connect(m_ui->按钮_转换, &QPushButton::clicked, this, &AmountCapitalsWindow::convert);
    connect(m_ui->按钮_复制, &QPushButton::clicked, this, &AmountCapitalsWindow::copy);
    m_ui->金额_编辑框->setFocus();
}

AmountCapitalsWindow::~AmountCapitalsWindow() = default;

void AmountCapitalsWindow::convert()
{
    // Each press overwrites the result; amounts beyond the range show 溢出 in the box.
    m_ui->大写_编辑框->setText(q(amountToCapitals(parseSingle(utf8(m_ui->金额_编辑框->text())))));
}

void AmountCapitalsWindow::copy()
{
    // An empty result leaves the clipboard untouched.
    if (!m_ui->大写_编辑框->text().isEmpty()) QApplication::clipboard()->setText(m_ui->大写_编辑框->text());
}

} // namespace ostrel
