#pragma once
// The window "医院住院发票报表": the month's inpatient invoices by business serial number, with
// the category filter, the compensation and medical-assistance imports, the amount edits,
// totals and the export.
#include "reports/InvoiceReportWindow.h"

#include <memory>

namespace Ui {
class InpatientReportWindow;
}

namespace ostrel {

class InpatientReportWindow : public InvoiceReportWindow {
    Q_OBJECT
public:
    explicit InpatientReportWindow(const Workbench& services, QWidget* parent = nullptr);
    ~InpatientReportWindow() override;

private:
    std::unique_ptr<Ui::InpatientReportWindow> m_ui;
};

} // namespace ostrel
