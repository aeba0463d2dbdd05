#pragma once
// The window "医院门诊发票报表": the month's outpatient invoices by business serial number, with
// the outpatient compensation import, renaming, totals and the export.
#include "reports/InvoiceReportWindow.h"

#include <memory>

namespace Ui {
class OutpatientReportWindow;
}

namespace ostrel {

class OutpatientReportWindow : public InvoiceReportWindow {
    Q_OBJECT
public:
    explicit OutpatientReportWindow(const Workbench& services, QWidget* parent = nullptr);
    ~OutpatientReportWindow() override;

private:
    std::unique_ptr<Ui::OutpatientReportWindow> m_ui;
};

} // namespace ostrel
