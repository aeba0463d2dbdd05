#include "reports/OutpatientReportWindow.h"

#include "ui_OutpatientReportWindow.h"

namespace ostrel {

OutpatientReportWindow::OutpatientReportWindow(ReportServices services, QWidget* parent)
    : InvoiceReportWindow(ReportKind::Outpatient, std::move(services), parent),
      m_ui(std::make_unique<Ui::OutpatientReportWindow>())
{
    m_ui->setupUi(this);
    Controls c;
    c.list = m_ui->报表_超级列表框;
    c.progress = m_ui->进度条;
    c.first = m_ui->发票起始_编辑框;
    c.last = m_ui->发票结束_编辑框;
    c.fetchButton = m_ui->获取数据按钮;
    c.importButton = m_ui->导入补偿数据_按钮;
    c.exportButton = m_ui->导出数据_按钮;
    c.status = m_ui->取数据_透明标签;
    bind(c);
    c.first->setToolTip(QStringLiteral("请在此输入本月门诊第一张发票上面的业务流水号"));
    c.last->setToolTip(QStringLiteral("请在此输入本月门诊最后一张发票上面的业务流水号"));
    c.importButton->setToolTip(QStringLiteral("请导入本月的一般门诊补偿公示表"));
    c.exportButton->setToolTip(QStringLiteral("导出表格数据到Excel文档"));
}

OutpatientReportWindow::~OutpatientReportWindow() = default;

} // namespace ostrel
