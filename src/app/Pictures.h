#pragma once
// The shell's pictures, painted at run time: nothing is loaded from image files.
#include <QImage>
#include <QPixmap>
#include <QString>

namespace ostrel::pictures {

QPixmap startupBackground(const QSize& size);   // start-up window
QPixmap loginPanel(const QSize& size);          // left panel of the login window
QPixmap logo(int side);                          // the product mark
QPixmap boxIcon(bool password, int side);        // person / lock in front of the login boxes
QPixmap pictureButton(const QString& word, const QSize& size, const QColor& colour);
QPixmap qrPlaceholder(const QString& caption, int side, const QColor& colour);
// The stored shadow image for a black shadow of `size` around a square of `inner` pixels.
const QImage& blackShadow(int size);

} // namespace ostrel::pictures
