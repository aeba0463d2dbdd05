/*
 * Shows the basic choice and reads it back. The page saves nothing itself and only passes the 确定
 * click on as confirmClicked.
 */
#include "app/settings/BasicSettingsPage.h"

#include "ui_BasicSettingsPage.h"

#include "ui/ControlNames.h"
#include "ui/Text.h"

namespace ostrel {

BasicSettingsPage::BasicSettingsPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::BasicSettingsPage>())
{
    m_ui->setupUi(this);
    nameForm(this);
    connect(m_ui->超级按钮14, &QPushButton::clicked, this, &BasicSettingsPage::confirmClicked);
}

BasicSettingsPage::~BasicSettingsPage() = default;

void BasicSettingsPage::setChoice(const BasicChoice& choice)
{
    // Style and edition are the combo boxes' indices, used as they stand in both directions.
    m_ui->组合框1->setCurrentIndex(choice.style);
    m_ui->编辑框15->setText(q(choice.hospitalName));
    m_ui->组合框2->setCurrentIndex(choice.edition);
}

BasicChoice BasicSettingsPage::choice() const
{
    return BasicChoice{m_ui->组合框1->currentIndex(), utf8(m_ui->编辑框15->text()), m_ui->组合框2->currentIndex()};
}

} // namespace ostrel
