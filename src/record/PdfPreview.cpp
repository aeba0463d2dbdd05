#include "record/PdfPreview.h"

#include <QPainter>
#include <QPdfDocument>

namespace ostrel {

QImage firstPdfPage(const QString& path, int width)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) return {};
    const QSizeF points = document.pagePointSize(0);
    if (points.isEmpty() || width < 1) return {};
    const QSize size(width, qRound(width * points.height() / points.width()));
    QImage page = document.render(0, size);
    // The page on white: a PDF page without a background would show the window's colour.
    QImage shown(size, QImage::Format_RGB32);
    shown.fill(Qt::white);
    QPainter(&shown).drawImage(0, 0, page);
    return shown;
}

} // namespace ostrel
