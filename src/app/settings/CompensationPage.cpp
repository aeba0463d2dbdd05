/*
 * Keeps the twelve column boxes in one array so the settings can be set and read by index. The two
 * buttons are forwarded as signals for the page's owner to act on.
 */
#include "app/settings/CompensationPage.h"

#include "ui_CompensationPage.h"

#include "ui/ControlNames.h"
#include "ui/Text.h"

namespace ostrel {

CompensationPage::CompensationPage(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::CompensationPage>())
{
    m_ui->setupUi(this);
    nameForm(this);
    // Index order is the column order: 0 to 3 are inpatient, 4 to 7 outpatient and 8 to 11
    // assistance.
    m_boxes = {m_ui->编辑框16, m_ui->编辑框17, m_ui->编辑框18, m_ui->编辑框19,    // 住院设置
               m_ui->编辑框21, m_ui->编辑框22, m_ui->编辑框23, m_ui->编辑框24,    // 门诊设置
               m_ui->编辑框25, m_ui->编辑框26, m_ui->编辑框27, m_ui->编辑框28};   // 帮扶设置
    connect(m_ui->超级按钮13, &QPushButton::clicked, this, &CompensationPage::confirmClicked);
    connect(m_ui->超级按钮15, &QPushButton::clicked, this, &CompensationPage::autoSetClicked);
}

CompensationPage::~CompensationPage() = default;

void CompensationPage::setColumns(const std::array<std::string, 12>& columns, bool autoSync)
{
    for (std::size_t i = 0; i < columns.size(); ++i) m_boxes[i]->setText(q(columns[i]));
    m_ui->同步网络配置->setChecked(autoSync);
}

std::array<std::string, 12> CompensationPage::columns() const
{
    std::array<std::string, 12> columns;
    // Reads the boxes in the same order that setColumns fills them.
    for (std::size_t i = 0; i < columns.size(); ++i) columns[i] = utf8(m_boxes[i]->text());
    return columns;
}

bool CompensationPage::autoSync() const { return m_ui->同步网络配置->isChecked(); }

} // namespace ostrel
