/*
 * Builds the outpatient invoice report window: the generated form is set up on this widget, its
 * controls are named and handed to the shared base through bind(), and then they get their
 * tooltips.
 */
#include "reports/OutpatientReportWindow.h"

#include "ui/ControlNames.h"
#include "ui/Text.h"
#include "ui_OutpatientReportWindow.h"

namespace ostrel {

OutpatientReportWindow::OutpatientReportWindow(const Workbench& services, QWidget* parent)
    : InvoiceReportWindow(ReportKind::Outpatient, services, parent),
      m_ui(std::make_unique<Ui::OutpatientReportWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    // The form's pointers exist only after setupUi; formControls copies them and leaves the
    // inpatient-only category and assistance fields null.
    Controls c = formControls(*m_ui);
    bind(c);
    c.first->setToolTip(q("请在此输入本月门诊第一张发票上面的业务流水号"));
    c.last->setToolTip(q("请在此输入本月门诊最后一张发票上面的业务流水号"));
    c.importButton->setToolTip(q("请导入本月的一般门诊补偿公示表"));
    c.exportButton->setToolTip(q("导出表格数据到Excel文档"));
}

OutpatientReportWindow::~OutpatientReportWindow() = default;

} // namespace ostrel
