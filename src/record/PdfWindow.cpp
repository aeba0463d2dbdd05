/*
 * Shows a PDF one page at a time, fitted to the width at first, with page and zoom buttons. The
 * print button is shown only when a print callback was given, and the window deletes itself when
 * closed. Every change of page, zoom factor or zoom mode ends in showPlace, which redraws both
 * labels and works out which buttons are enabled. Page changes are also passed on as pageShown.
 * Printing runs the callback through m_print, and its completion restores the window and emits
 * printed.
 */
#include "record/PdfWindow.h"

#include "ui/ControlNames.h"
#include "ui/Text.h"
#include "ui_PdfWindow.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>

#include <algorithm>

namespace ostrel {
namespace {

// From 1.0, zooming in gives 1.25, then 1.5625, and so on, capped at 4.0; zooming out stops at
// 0.25.
constexpr qreal kZoomStep = 1.25;
constexpr qreal kZoomLeast = 0.25;
constexpr qreal kZoomMost = 4.0;

} // namespace

PdfWindow::PdfWindow(const Workbench& services, const QString& path, const QString& title, Print print, QWidget* parent)
    : QWidget(parent), m_services(services), m_ui(std::make_unique<Ui::PdfWindow>()), m_printRecord(std::move(print))
{
    m_ui->setupUi(this);
    nameForm(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::Window);
    setWindowTitle(q("查看PDF - ") + title);

    // Parented to the window, so it is freed with it. The load result is judged later through
    // loaded().
    m_document = new QPdfDocument(this);
    m_document->load(path);
    QPdfView* view = m_ui->视图_PDF;
    view->setPageMode(QPdfView::PageMode::SinglePage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setDocument(m_document);
    connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this](int page) {
        showPlace();
        emit pageShown(page);
    });
    connect(view, &QPdfView::zoomFactorChanged, this, &PdfWindow::showPlace);
    connect(view, &QPdfView::zoomModeChanged, this, &PdfWindow::showPlace);

    connect(m_ui->按钮_上一页, &QPushButton::clicked, this, &PdfWindow::previousPage);
    connect(m_ui->按钮_下一页, &QPushButton::clicked, this, &PdfWindow::nextPage);
    connect(m_ui->按钮_放大, &QPushButton::clicked, this, &PdfWindow::zoomIn);
    connect(m_ui->按钮_缩小, &QPushButton::clicked, this, &PdfWindow::zoomOut);
    connect(m_ui->按钮_适合宽度, &QPushButton::clicked, this, &PdfWindow::fitWidth);
    connect(m_ui->按钮_打印, &QPushButton::clicked, this, &PdfWindow::print);
    // The button is hidden when m_printRecord is empty.
    m_ui->按钮_打印->setVisible(static_cast<bool>(m_printRecord));
    if (!loaded()) m_ui->标签_状态->setText(q("文件无法打开"));
    showPlace();
}

PdfWindow::~PdfWindow() = default;

bool PdfWindow::loaded() const { return m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() > 0; }
int PdfWindow::pageCount() const { return m_document->pageCount(); }
int PdfWindow::currentPage() const { return m_ui->视图_PDF->pageNavigator()->currentPage(); }

qreal PdfWindow::zoom() const { return m_ui->视图_PDF->zoomFactor(); }

void PdfWindow::goToPage(int page)
{
    if (!loaded()) return;
    // loaded() guarantees at least one page, so the upper bound is never below 0. An out-of-range
    // page is clamped: asking for 9 of 5 pages goes to the last. The current page causes no jump.
    page = std::clamp(page, 0, pageCount() - 1);
    if (page == currentPage()) return;
    m_ui->视图_PDF->pageNavigator()->jump(page, QPointF(), 0);
}

void PdfWindow::setZoom(qreal factor)
{
    QPdfView* view = m_ui->视图_PDF;
    // The view is switched to Custom first; otherwise fitting to the width would keep deciding the
    // factor.
    view->setZoomMode(QPdfView::ZoomMode::Custom);
    view->setZoomFactor(std::clamp(factor, kZoomLeast, kZoomMost));
}

// From fitting the width, the steps start at the factor that fitting gave.
void PdfWindow::zoomIn() { setZoom(zoom() * kZoomStep); }
// For example, 1.0 / 1.25 = 0.8; the result is clamped to the range in setZoom.
void PdfWindow::zoomOut() { setZoom(zoom() / kZoomStep); }
void PdfWindow::fitWidth() { m_ui->视图_PDF->setZoomMode(QPdfView::ZoomMode::FitToWidth); }

void PdfWindow::showPlace()
{
    const int pages = loaded() ? pageCount() : 0;
    // Pages are shown counting from 1. With no document the label reads 第0/0页 and both page
    // buttons are disabled.
    const int page = pages ? currentPage() + 1 : 0;
    m_ui->标签_页码->setText(q("第") + QString::number(page) + q("/") + QString::number(pages) + q("页"));
    m_ui->按钮_上一页->setEnabled(page > 1);
    m_ui->按钮_下一页->setEnabled(page < pages);
    const bool fitting = m_ui->视图_PDF->zoomMode() == QPdfView::ZoomMode::FitToWidth;
    m_ui->标签_缩放->setText(fitting ? q("适合宽度") : QString::number(qRound(zoom() * 100)) + q("%"));
    // While fitting, both zoom buttons stay enabled whatever the factor, because a step leaves
    // fitting mode.
    m_ui->按钮_放大->setEnabled(pages > 0 && (fitting || zoom() < kZoomMost));
    m_ui->按钮_缩小->setEnabled(pages > 0 && (fitting || zoom() > kZoomLeast));
}

void PdfWindow::print()
{
    // This returns when there is no callback or a print is still running, so repeated clicks start
    // only one print.
    if (!m_printRecord || m_print.busy()) return;
    m_ui->按钮_打印->setEnabled(false);
    m_ui->标签_状态->setText(q("正在打印..."));
    setCursor(Qt::BusyCursor);
    // The callback is copied into the task, and the stop token is ignored.
    m_print.run([print = m_printRecord](std::stop_token) { return print(); },
                [this](bool ok) {
                    // Runs when the print ends: it restores the cursor and button, shows the
                    // result and emits it.
                    unsetCursor();
                    m_ui->按钮_打印->setEnabled(true);
                    m_ui->标签_状态->setText(ok ? q("已送打印机") : q("打印失败"));
                    emit printed(ok);
                });
}

} // namespace ostrel
