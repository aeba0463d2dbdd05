/*
 * Paints the shell's pictures with QPainter into fresh pixmaps and images whose sizes come from
 * the caller. Each function stands alone. blackShadow is the only one with state: it keeps one
 * image per size in a static map guarded by a mutex.
 */
#include "app/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <map>
#include <mutex>

namespace ostrel::pictures {

QPixmap startupBackground(const QSize& size)
{
    // The pixmap starts unfilled; the gradient fill below covers all of it.
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(18, 98, 170));
    g.setColorAt(1, QColor(8, 46, 96));
    p.fillRect(pm.rect(), g);
    // a few soft circles and a cross for the hospital
    for (int i = 0; i < 6; ++i) {
        // Circle centres step across the width from 15% to 90%. Odd circles sit at 80% of the
        // height and even ones at 25%, and the radii grow from 40 to 100.
        QRadialGradient r(QPointF(size.width() * (0.15 + 0.15 * i), size.height() * (i % 2 ? 0.8 : 0.25)),
                          40 + 12 * i);
        r.setColorAt(0, QColor(255, 255, 255, 40));
        r.setColorAt(1, QColor(255, 255, 255, 0));
        p.setBrush(r);
        p.setPen(Qt::NoPen);
        p.drawEllipse(r.center(), r.radius(), r.radius());
    }
    // The cross sits 24 px from the right and 20 px from the top. It is made of two 56x18 bars
    // crossing at their middles.
    const int c = 56;
    const QPoint o(size.width() - c - 24, 20);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawRoundedRect(QRect(o.x() + c / 3, o.y(), c / 3, c), 3, 3);
    p.drawRoundedRect(QRect(o.x(), o.y() + c / 3, c, c / 3), 3, 3);
    return pm;
}

QPixmap loginPanel(const QSize& size)
{
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0, 120, 215));
    g.setColorAt(1, QColor(0, 70, 140));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(255, 255, 255, 35), 1));
    // A diagonal line every 14 px, each falling by a sixth of the width as it crosses.
    for (int y = 10; y < size.height(); y += 14) p.drawLine(0, y, size.width(), y + size.width() / 6);
    return pm;
}

QPixmap logo(int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 136, 255));
    p.setPen(Qt::NoPen);
    p.drawEllipse(pm.rect().adjusted(1, 1, -1, -1));
    p.setBrush(Qt::white);
    // For side 60: w=12, l=36, o=12, giving bars at (24,12,12,36) and (12,24,36,12), centred on
    // the disc.
    const int w = side / 5, l = side * 3 / 5, o = (side - l) / 2;
    p.drawRect(QRect((side - w) / 2, o, w, l));
    p.drawRect(QRect(o, (side - w) / 2, l, w));
    return pm;
}

QPixmap boxIcon(bool password, int side)
{
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 120), 1.5));
    p.setBrush(Qt::NoBrush);
    if (password) {
        p.drawRoundedRect(QRectF(side * 0.2, side * 0.45, side * 0.6, side * 0.45), 2, 2);
        // Arc angles are in sixteenths of a degree, so 180*16 draws the upper half circle: a lock
        // shackle here, and shoulders in the other branch.
        p.drawArc(QRectF(side * 0.32, side * 0.12, side * 0.36, side * 0.5), 0, 180 * 16);
    } else {
        p.drawEllipse(QRectF(side * 0.32, side * 0.1, side * 0.36, side * 0.36));
        p.drawArc(QRectF(side * 0.15, side * 0.5, side * 0.7, side * 0.8), 0, 180 * 16);
    }
    return pm;
}

QPixmap pictureButton(const QString& word, const QSize& size, const QColor& colour)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(pm.rect(), 4, 4);
    p.setPen(Qt::white);
    QFont f = p.font();
    // The text is half the button height, but never below 10 px.
    f.setPixelSize(qMax(10, size.height() / 2));
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, word);
    return pm;
}

QPixmap qrPlaceholder(const QString& caption, int side, const QColor& colour)
{
    // A square of blocks in the manner of a payment code; it carries no data.
    QPixmap pm(side, side);
    pm.fill(Qt::white);
    QPainter p(&pm);
    // A 21x21 grid with a cell of side/23 leaves a margin. For side 230: cell 10, and
    // off=(230-210)/2=10.
    const int n = 21, cell = side / (n + 2), off = (side - cell * n) / 2;
    quint32 seed = 0;
    // The seed comes only from the caption, so the same caption always yields the same pattern.
    for (QChar ch : caption) seed = seed * 131 + ch.unicode();
    auto finder = [&](int x, int y) {
        p.fillRect(off + x * cell, off + y * cell, 7 * cell, 7 * cell, colour);
        p.fillRect(off + (x + 1) * cell, off + (y + 1) * cell, 5 * cell, 5 * cell, Qt::white);
        p.fillRect(off + (x + 2) * cell, off + (y + 2) * cell, 3 * cell, 3 * cell, colour);
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool inFinder = (x < 8 && y < 8) || (x >= n - 8 && y < 8) || (x < 8 && y >= n - 8);
            // Each step advances the generator, and bit 16 of the seed decides whether the cell is
            // filled. The three 8x8 corners are left for the finders.
            if (!inFinder && (seed >> 16) % 2) p.fillRect(off + x * cell, off + y * cell, cell, cell, colour);
        }
    // The finders are drawn last as nested 7x7, 5x5 and 3x3 squares, alternating colour and white.
    finder(0, 0);
    finder(n - 7, 0);
    finder(0, n - 7);
    return pm;
}

const QImage& blackShadow(int size)
{
    // Drawn once per size and kept for the life of the process: a 9-patch source whose corners are
    // `size` x `size` and whose middle row and column stretch along the owner's edges.
    static std::mutex mutex;
    static std::map<int, QImage> images;
    // The lock covers both lookup and drawing. The returned reference stays valid because std::map
    // never moves its elements on insert.
    std::lock_guard lock(mutex);
    auto it = images.find(size);
    if (it != images.end()) return it->second;
    // The centre pixel (size,size) is the owner; size 4 gives a 9x9 image.
    const int side = 2 * size + 1;
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const double dx = qMax(0, qAbs(x - size) - 0), dy = qMax(0, qAbs(y - size) - 0);
            const double d = std::sqrt(dx * dx + dy * dy);          // distance from the owner's edge
            if (d <= 0.5) continue;                                 // the owner's own area
            // Opacity falls as the square of t, which drops from 1 to 0 at size+0.5. For size 4
            // and d=2: t=0.556, so a=27.
            const double t = qBound(0.0, 1.0 - d / (size + 0.5), 1.0);
            const int a = static_cast<int>(90 * t * t);
            img.setPixel(x, y, qRgba(0, 0, 0, a));
        }
    return images.emplace(size, std::move(img)).first->second;
}

} // namespace ostrel::pictures
