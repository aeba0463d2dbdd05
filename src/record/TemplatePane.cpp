#include "record/TemplatePane.h"

#include "ui/ControlNames.h"
#include "ui_TemplatePane.h"

namespace ostrel {

TemplatePane::TemplatePane(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TemplatePane>())
{
    m_ui->setupUi(this);
    nameForm(this);
}

TemplatePane::~TemplatePane() = default;

void TemplatePane::showWebAddress(const QString& address)
{
    m_ui->标签_官网->setText(QStringLiteral("<a href=\"%1\">官方web网站:%1</a>").arg(address.toHtmlEscaped()));
}

} // namespace ostrel
