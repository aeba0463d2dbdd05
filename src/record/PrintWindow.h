#pragma once
// "打印属性" (a form): the printer choice and the confirmation before a written record is printed,
// beside the first page of the record, drawn from the PDF copy written with it.
#include "record/PatientInfo.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QDialog>

#include <memory>
#include <optional>
#include <string>

namespace Ui {
class PrintWindow;
}

namespace ostrel {

class PrintWindow : public QDialog {
    Q_OBJECT
public:
    // `request` is the record writer's print request; "确定" prints and clears it.  The patient's
    // name is read back from the written record on a worker, unless the caller read it already
    // (`knownName`).  Printing runs on a worker too; the window closes when it is done.
    PrintWindow(const Workbench& services, PrintRequest& request, QWidget* parent = nullptr,
                std::optional<std::string> knownName = {});
    ~PrintWindow() override;

    // The prompt shows the name read back (or there is no record to read it from).
    bool nameReady() const { return m_nameReady; }
    // The first page of the record's PDF copy is shown (or there is none to show).
    bool previewReady() const { return !m_preview.busy(); }
    bool previewShown() const;

    void fillPrinters();
    void choosePrinter(int index);
    void confirm();

signals:
    void nameRead();
    void previewDone();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Workbench m_services;
    PrintRequest& m_request;
    std::unique_ptr<Ui::PrintWindow> m_ui;
    bool m_nameReady = true;
    // Last members: stopped before anything they deliver to goes.
    Background m_read{this};
    Background m_preview{this};
    Background m_print{this};
};

} // namespace ostrel
