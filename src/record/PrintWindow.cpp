/*
 * Builds the dialog that confirms printing of a written admission or discharge record. It shows
 * the prompt with the patient's name, a first-page preview drawn from the record's PDF copy, and a
 * printer list tied to the platform's default printer. Reading the name, drawing the preview and
 * printing each run on their own Background, and each finish callback updates the form or closes
 * the dialog. The shared PrintRequest is read at construction and cleared only when printing has
 * finished, just before accept().
 */
#include "record/PrintWindow.h"

#include "core/platform/Platform.h"
#include "core/SettingsFile.h"
#include "record/PdfPreview.h"
#include "record/RecordOutput.h"
#include "ui/ControlNames.h"
#include "ui/Keys.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui_PrintWindow.h"

namespace ostrel {
namespace {

// Maps the request's kind to the written document's file name. Any other kind gives an empty
// string, and then no name is read and no preview is drawn.
std::string documentOf(const std::string& kind)
{
    if (kind == "入院记录") return "入院记录.doc";
    if (kind == "出院记录") return "出院记录.doc";
    return {};
}

} // namespace

PrintWindow::PrintWindow(const Workbench& services, PrintRequest& request, QWidget* parent,
                         std::optional<std::string> knownName)
    : QDialog(parent), m_services(services), m_request(request), m_ui(std::make_unique<Ui::PrintWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    m_ui->按钮_打印确认->installEventFilter(this);
    connect(m_ui->按钮_打印确认, &QPushButton::clicked, this, &PrintWindow::confirm);
    connect(m_ui->按钮_打印取消, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->组合框_打印机名称, &QComboBox::activated, this, &PrintWindow::choosePrinter);

    // The patient's name, read back from the written record (the office works on a worker).
    const std::string document = documentOf(m_request.printKind);
    setWindowTitle(q(m_request.printKind + " 打印属性"));
    if (!document.empty() && knownName) {
        m_ui->标签_打印提示信息->setText(q(*knownName + m_request.printPrompt));
    } else if (!document.empty()) {
        // m_nameReady is false only while this read is pending, so nameReady() also holds when the
        // name was passed in or there is no document.
        m_nameReady = false;
        m_ui->标签_打印提示信息->setText(q(m_request.printPrompt));
        m_read.run([document](std::stop_token) { return recordPatientName(document); },
                   [this, prompt = m_request.printPrompt](const std::string& name) {
                       m_ui->标签_打印提示信息->setText(q(name + prompt));
                       m_nameReady = true;
                       emit nameRead();
                   });
    }
    // The first page, drawn from the record's PDF copy on a worker.
    if (!document.empty()) {
        // The width is read here and captured by value, so the worker lambda touches no widget.
        const int width = m_ui->标签_预览->minimumWidth();
        m_preview.run([pdf = q(pdfBeside(runPath(document))), width](std::stop_token) { return firstPdfPage(pdf, width); },
                      [this](const QImage& page) {
                          // A null image leaves the label without a pixmap, so previewShown()
                          // stays false, but previewDone is still emitted.
                          if (!page.isNull()) {
                              m_ui->标签_预览->setPixmap(QPixmap::fromImage(page));
                              namePicture(m_ui->标签_预览, q("打印预览"));
                          }
                          emit previewDone();
                      });
    }
    fillPrinters();
    m_ui->按钮_打印确认->setFocus();
}

bool PrintWindow::previewShown() const { return !m_ui->标签_预览->pixmap().isNull(); }

PrintWindow::~PrintWindow() = default;

void PrintWindow::fillPrinters()
{
    QComboBox* printers = m_ui->组合框_打印机名称;
    printers->clear();
    const std::string chosen = m_services.platform.defaultPrinter();
    for (const std::string& name : m_services.platform.printers()) {
        printers->addItem(q(name));
        // With no match, the first entry stays current, because addItem selects it in an empty
        // combo.
        if (name == chosen) printers->setCurrentIndex(printers->count() - 1);
    }
}

void PrintWindow::choosePrinter(int index)
{
    // Choosing a printer makes it the platform default at once. A negative index or a refused
    // change shows the error and refills the list.
    if (index >= 0 && m_services.platform.setDefaultPrinter(utf8(m_ui->组合框_打印机名称->itemText(index)))) {
        m_ui->按钮_打印确认->setFocus();
        return;
    }
    messageBox(this, q("打印机选择错误，请重新选择！"), q("提示"));
    fillPrinters();
}

void PrintWindow::confirm()
{
    // The button stays disabled until the dialog closes, so neither a click nor Enter (eventFilter
    // checks isEnabled) can start a second print.
    m_ui->按钮_打印确认->setEnabled(false);
    setCursor(Qt::BusyCursor);
    m_print.run(
        [mode = m_request.printMode](std::stop_token) {
            // Any mode other than 1 or 2 prints nothing, yet the finish callback still clears the
            // request and accepts.
            if (mode == 1) printRecordDocument("入院记录.doc");
            else if (mode == 2) printRecordDocument("出院记录.doc");
        },
        [this] {
            unsetCursor();
            m_request.clear();
            accept();
        });
}

bool PrintWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->按钮_打印确认 && event->type() == QEvent::KeyRelease && isEnterKey(event)) {
        if (m_ui->按钮_打印确认->isEnabled()) confirm();
        // Enter is consumed even while the button is disabled, so it never reaches the dialog's
        // default-button handling.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ostrel
