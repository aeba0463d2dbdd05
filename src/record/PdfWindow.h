#pragma once
// "查看PDF" (a form): a PDF shown inside the program, a page at a time, with the pages, the zoom
// and "打印".  The file is read when the window opens (a local, verified file); printing runs on
// a worker, through what the opener hands in.
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <functional>
#include <memory>

class QPdfDocument;

namespace Ui {
class PdfWindow;
}

namespace ostrel {

class PdfWindow : public QWidget {
    Q_OBJECT
public:
    // Prints the record shown (runs on a worker); true when the printer took it.
    using Print = std::function<bool()>;
    // `title` names the document in the window's title.  Without `print`, "打印" is hidden.  The
    // window deletes itself when closed.
    PdfWindow(const Workbench& services, const QString& path, const QString& title, Print print = {},
              QWidget* parent = nullptr);
    ~PdfWindow() override;

    // The file could be read as a PDF.
    bool loaded() const;
    int pageCount() const;
    int currentPage() const;   // from 0
    qreal zoom() const;

    void goToPage(int page);
    void previousPage() { goToPage(currentPage() - 1); }
    void nextPage() { goToPage(currentPage() + 1); }
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void print();
    bool printing() const { return m_print.busy(); }

signals:
    void pageShown(int page);
    void printed(bool ok);

private:
    void showPlace();
    void setZoom(qreal factor);

    Workbench m_services;
    std::unique_ptr<Ui::PdfWindow> m_ui;
    QPdfDocument* m_document = nullptr;
    Print m_printRecord;
    Background m_print{this};
};

} // namespace ostrel
