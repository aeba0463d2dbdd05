/*
 * Turns a ChartData into Qt Charts objects and keeps them in step with it: showData stores the
 * data, and build() discards the previous series and axes before making a pie, or a bar series
 * with its two axes. Each build also sets the What's This text to the words of chartWords and
 * announces the change to accessibility clients. Saving reuses the same drawing: a second, hidden
 * view is given the data, laid out off screen and rendered into a QImage or onto a PDF page. The
 * context menu offers the two saves, which ask for a path first and report a failed write in a
 * message box.
 */
#include "ui/charts/ChartView.h"

#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QAccessible>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QImage>
#include <QMenu>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPieSlice>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QValueAxis>

#include <algorithm>

namespace ostrel {

ChartView::ChartView(QWidget* parent) : QChartView(parent)
{
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    chart()->setMargins(QMargins(4, 4, 4, 4));
    // Built once with the empty default data, so the title and help text start out blank and no
    // series or axis exists yet.
    build();
}

QString ChartView::figures() const { return q(chartWords(m_data)); }

void ChartView::showData(const ChartData& data)
{
    // The first call always draws, even when `data` equals the default the view started with, so
    // redrawn() is emitted at least once.
    if (m_shown && data == m_data) return;
    m_data = data;
    m_shown = true;
    build();
    emit redrawn();
}

void ChartView::build()
{
    QChart* c = chart();
    c->removeAllSeries();
    // removeAllSeries deletes the series, but removeAxis only detaches an axis, so each old axis
    // is deleted here.
    for (QAbstractAxis* axis : c->axes()) {
        c->removeAxis(axis);
        delete axis;
    }
    c->setTitle(q(m_data.title));
    // The help text is refreshed before the empty check, so an empty chart still tells a screen
    // reader that it has no data.
    setWhatsThis(figures());
    QAccessibleEvent changed(this, QAccessible::HelpChanged);
    QAccessible::updateAccessibility(&changed);
    if (m_data.empty()) return;

    if (m_data.kind == ChartKind::Pie) {
        auto* pie = new QPieSeries;
        for (std::size_t i = 0; i < m_data.categories.size(); ++i) {
            // A pie slice cannot be drawn with a negative size, so a negative amount shows as an
            // empty slice while its tooltip still gives the real figure.
            QPieSlice* slice = pie->append(q(m_data.categories[i]), std::max(0.0, m_data.value(0, i)));
            const QString tip = q(partText(m_data, 0, i));
            // The tooltip text is made now and copied into the lambda. Bar tooltips below read
            // m_data only when hovered, which holds because every build replaces the bar sets.
            connect(slice, &QPieSlice::hovered, this, [tip](bool on) {
                if (on) QToolTip::showText(QCursor::pos(), tip);
                else QToolTip::hideText();
            });
        }
        c->addSeries(pie);
        return;
    }

    QAbstractBarSeries* bars = m_data.kind == ChartKind::StackedBars ? static_cast<QAbstractBarSeries*>(new QStackedBarSeries)
                                                                     : static_cast<QAbstractBarSeries*>(new QBarSeries);
    // The value axis must cover every bar and the 0 line: `low` never rises above 0 and `high`
    // never falls below it.
    double low = 0, high = 0;
    for (std::size_t s = 0; s < m_data.series.size(); ++s) {
        auto* set = new QBarSet(q(m_data.series[s].name));
        QList<qreal> values;
        values.reserve(static_cast<qsizetype>(m_data.categories.size()));
        for (std::size_t i = 0; i < m_data.categories.size(); ++i) values << m_data.value(s, i);
        set->append(values);
        connect(set, &QBarSet::hovered, this, [this, s](bool on, int index) {
            if (on) QToolTip::showText(QCursor::pos(), q(partText(m_data, s, static_cast<std::size_t>(index))));
            else QToolTip::hideText();
        });
        bars->append(set);
    }
    for (std::size_t i = 0; i < m_data.categories.size(); ++i) {
        double up = 0, down = 0;
        for (std::size_t s = 0; s < m_data.series.size(); ++s) {
            const double v = m_data.value(s, i);
            // Stacked bars grow both ways from 0, so positives and negatives are summed apart:
            // parts 3, -2 and 5 give a bar from -2 to 8. Side-by-side bars only need their tallest
            // and their lowest part.
            if (m_data.kind == ChartKind::StackedBars) (v < 0 ? down : up) += v;
            else {
                up = std::max(up, v);
                down = std::min(down, v);
            }
        }
        high = std::max(high, up);
        low = std::min(low, down);
    }
    c->addSeries(bars);
    auto* x = new QBarCategoryAxis;
    QStringList categories;
    // Short labels are used only when there is exactly one for each category; any other count
    // falls back to the categories.
    const bool shortLabels = m_data.axisLabels.size() == m_data.categories.size();
    for (std::size_t i = 0; i < m_data.categories.size(); ++i)
        categories << q(shortLabels ? m_data.axisLabels[i] : m_data.categories[i]);
    x->append(categories);
    // Too many bars for a word under each (the days of a month): the title names the first and
    // the last instead; each bar's own words are in its tooltip.
    if (categories.size() > 16) {
        x->setLabelsVisible(false);
        c->setTitle(q(m_data.title + "（" + m_data.categories.front() + " 至 " + m_data.categories.back() + "）"));
    }
    c->addAxis(x, Qt::AlignBottom);
    bars->attachAxis(x);
    auto* y = new QValueAxis;
    // With every value 0, low and high are both 0 and the range would be empty, so it becomes 0 to
    // 1.
    y->setRange(low, high > low ? high : low + 1);
    y->applyNiceNumbers();
    // Small figures (a few discharges a day) keep a decimal, so that the ticks stay apart.
    y->setLabelFormat(y->max() - y->min() <= 10 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
    c->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(y);
    // One series needs no legend, because its name already appears in each bar's tooltip.
    c->legend()->setVisible(m_data.series.size() > 1);
}

namespace {

// A view of its own, laid out off screen at `size`, handed to `draw`.
template <class Draw> bool drawnOffScreen(const ChartData& data, QSize size, Draw draw)
{
    // A fresh view, not the one on screen, so the picture has the requested size whatever the
    // window's size is.
    ChartView view;
    // WA_DontShowOnScreen lets show() below lay out and polish the widget without a window
    // appearing.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.setFrameShape(QFrame::NoFrame);
    view.resize(size);
    view.showData(data);
    view.show();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();   // the chart's layout, asked for by the resize
    return draw(view);
}

} // namespace

bool ChartView::writePng(const ChartData& data, const QString& path, QSize size)
{
    return drawnOffScreen(data, size, [&path, size](ChartView& view) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // Filled white first, so the transparent parts of the chart come out white in the PNG
        // rather than see-through.
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            view.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), QRect(QPoint(0, 0), size));
        }
        // False when the image cannot be written to `path`; the save actions turn that into the
        // error message.
        return image.save(path, "PNG");
    });
}

bool ChartView::writePdf(const ChartData& data, const QString& path)
{
    // The hidden view is laid out at this fixed size whatever the widget's size, so every PDF has
    // the same proportions.
    const QSize size(1120, 700);
    return drawnOffScreen(data, size, [&path, &data, size](ChartView& view) {
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        writer.setTitle(q(data.title));
        QPainter painter;
        // begin() fails when the writer cannot open `path`; nothing is drawn and false is
        // returned.
        if (!painter.begin(&writer)) return false;
        // As large as the page allows, in the proportions of the view.
        QSizeF fit(size);
        fit.scale(QSizeF(painter.viewport().size()), Qt::KeepAspectRatio);
        view.render(&painter, QRectF(QPointF(0, 0), fit), QRect(QPoint(0, 0), size));
        return painter.end();
    });
}

void ChartView::savePngAsked()
{
    // The chart's title plus the extension is offered as the file name.
    const QString path = saveFileDialog(this, q("保存图表"), q("PNG图片|*.png"), q("png"), q(m_data.title + ".png"));
    // An empty path means the dialog was cancelled, so nothing is written and no error is shown.
    if (path.isEmpty()) return;
    if (!savePng(path)) messageBox(this, q("图表未能保存，请确认所选位置可以写入！"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
}

void ChartView::savePdfAsked()
{
    const QString path = saveFileDialog(this, q("保存图表"), q("PDF文件|*.pdf"), q("pdf"), q(m_data.title + ".pdf"));
    if (path.isEmpty()) return;
    if (!savePdf(path)) messageBox(this, q("图表未能保存，请确认所选位置可以写入！"), q("错误"), MsgButtons::Ok, MsgIcon::Error);
}

void ChartView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.setObjectName(q("图表菜单"));
    QAction* png = menu.addAction(q("保存为PNG图片"));
    png->setObjectName(q("菜单_保存为PNG图片"));
    QAction* pdf = menu.addAction(q("保存为PDF文件"));
    pdf->setObjectName(q("菜单_保存为PDF文件"));
    connect(png, &QAction::triggered, this, &ChartView::savePngAsked);
    connect(pdf, &QAction::triggered, this, &ChartView::savePdfAsked);
    // exec() runs the menu modally and returns only after the choice, so the menu and its actions
    // can live on the stack; a chosen save runs through the connections above before exec returns.
    menu.exec(event->globalPos());
}

} // namespace ostrel
