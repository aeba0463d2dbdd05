#include "record/PrintWindow.h"

#include "core/platform/Platform.h"
#include "record/RecordOutput.h"
#include "ui/MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ostrel {
namespace {

std::string documentOf(const std::string& kind)
{
    if (kind == "入院记录") return "入院记录.doc";
    if (kind == "出院记录") return "出院记录.doc";
    return {};
}

} // namespace

PrintWindow::PrintWindow(const Workbench& services, PrintRequest& request, QWidget* parent)
    : QDialog(parent), m_services(services), m_request(request)
{
    setObjectName("PrintWindow");
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("当前默认打印机："), 0, 0);
    m_printers = new QComboBox;
    m_printers->setObjectName("组合框_打印机名称");
    m_printers->setAccessibleName("当前默认打印机");
    m_printers->setAccessibleDescription("组合框_打印机名称");
    grid->addWidget(m_printers, 0, 1);
    auto* group = new QGroupBox("提示信息");
    auto* inner = new QVBoxLayout(group);
    m_prompt = new QLabel("XX记录已写好，确认打印？");
    m_prompt->setObjectName("标签_打印提示信息");
    m_prompt->setAccessibleName("提示信息");
    m_prompt->setAccessibleDescription("标签_打印提示信息");
    inner->addWidget(m_prompt);
    grid->addWidget(group, 1, 0, 1, 2);
    m_ok = new QPushButton("确定");
    m_ok->setObjectName("按钮_打印确认");
    m_ok->setAccessibleName("确定");
    m_ok->setAccessibleDescription("按钮_打印确认");
    m_ok->setAutoDefault(false);
    m_ok->installEventFilter(this);
    auto* cancel = new QPushButton("取消");
    cancel->setObjectName("按钮_打印取消");
    cancel->setAccessibleName("取消");
    cancel->setAccessibleDescription("按钮_打印取消");
    cancel->setAutoDefault(false);
    grid->addWidget(m_ok, 2, 0);
    grid->addWidget(cancel, 2, 1);
    connect(m_ok, &QPushButton::clicked, this, &PrintWindow::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_printers, &QComboBox::activated, this, &PrintWindow::choosePrinter);

    // The patient's name, read back from the written record.
    const std::string document = documentOf(m_request.printKind);
    const std::string name = document.empty() ? std::string() : recordPatientName(document);
    setWindowTitle(QString::fromStdString(m_request.printKind + " 打印属性"));
    if (!document.empty()) m_prompt->setText(QString::fromStdString(name + m_request.printPrompt));
    fillPrinters();
    m_ok->setFocus();
}

void PrintWindow::fillPrinters()
{
    m_printers->clear();
    const std::string chosen = m_services.platform.defaultPrinter();
    for (const std::string& name : m_services.platform.printers()) {
        m_printers->addItem(QString::fromStdString(name));
        if (name == chosen) m_printers->setCurrentIndex(m_printers->count() - 1);
    }
}

void PrintWindow::choosePrinter(int index)
{
    if (index >= 0 && m_services.platform.setDefaultPrinter(m_printers->itemText(index).toStdString())) {
        m_ok->setFocus();
        return;
    }
    messageBox(this, "打印机选择错误，请重新选择！", "提示");
    fillPrinters();
}

void PrintWindow::confirm()
{
    m_ok->setEnabled(false);
    if (m_request.printMode == 1) printRecordDocument("入院记录.doc");
    else if (m_request.printMode == 2) printRecordDocument("出院记录.doc");
    m_request.clear();
    accept();
}

bool PrintWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ok && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_ok->isEnabled()) confirm();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace ostrel
