#pragma once
// The first page of a PDF as a picture, for a preview: read and drawn by QtPdf.  It reads the
// disk and draws: call it on a worker.
#include <QImage>
#include <QString>

namespace ostrel {

// The first page `width` pixels wide, in its own proportions; a null image when the file is no
// PDF or has no page.
QImage firstPdfPage(const QString& path, int width);

} // namespace ostrel
