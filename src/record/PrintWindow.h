#pragma once
// "打印属性" (a form): the printer choice and the confirmation before a written record is printed.
#include "record/PatientInfo.h"
#include "ui/Workbench.h"

#include <QDialog>

#include <memory>

namespace Ui {
class PrintWindow;
}

namespace ostrel {

class PrintWindow : public QDialog {
    Q_OBJECT
public:
    // `request` is the record writer's print request; "确定" prints and clears it.
    PrintWindow(const Workbench& services, PrintRequest& request, QWidget* parent = nullptr);
    ~PrintWindow() override;

    void fillPrinters();
    void choosePrinter(int index);
    void confirm();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Workbench m_services;
    PrintRequest& m_request;
    std::unique_ptr<Ui::PrintWindow> m_ui;
};

} // namespace ostrel
