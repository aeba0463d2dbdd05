/*
 * Builds the inpatient report window on top of the shared invoice report window: it sets up the
 * designer form, names its widgets, adds the inpatient-only category box and assistance import
 * button to the shared controls, binds them and sets tool tips.
 */
#include "reports/InpatientReportWindow.h"

#include "ui/ControlNames.h"
#include "ui/Text.h"
#include "ui_InpatientReportWindow.h"

namespace ostrel {

InpatientReportWindow::InpatientReportWindow(const Workbench& services, QWidget* parent)
    : InvoiceReportWindow(ReportKind::Inpatient, services, parent),
      m_ui(std::make_unique<Ui::InpatientReportWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    Controls c = formControls(*m_ui);
    c.category = m_ui->医疗类别_组合框;
    c.assistanceButton = m_ui->导入医疗帮扶数据_按钮;
    // bind must follow the two assignments above, because bind and its stored-state step connect
    // or read the assistance button and category box only when those pointers are non-null.
    bind(c);
    c.first->setToolTip(q("请在此输入本月第一张发票上面的业务流水号"));
    c.last->setToolTip(q("请在此输入本月最后一张发票上面的业务流水号"));
    c.importButton->setToolTip(q("请导入本月的普通住院补偿公示表"));
    c.exportButton->setToolTip(q("导出表格数据到Excel文档"));
    c.category->setToolTip(q("这里选择选择医疗类别，如医保、农合等"));
}

InpatientReportWindow::~InpatientReportWindow() = default;

} // namespace ostrel
