#pragma once
// The chart beside a table: draws a ChartData with Qt Charts (bars, stacked bars or a pie), shows
// each part's amount and share in its tooltip, and saves itself as a PNG picture or a PDF page
// from its context menu.  A screen reader hears its figures in words as its help text (the
// accessible name is its title words, the description its form name, as for every control).
#include "ui/charts/ChartData.h"

#include <QChartView>
#include <QString>


namespace ostrel {

class ChartView : public QChartView {
    Q_OBJECT
public:
    explicit ChartView(QWidget* parent = nullptr);

    // Draws `data` in place of what was shown; the same data again changes nothing.
    void showData(const ChartData& data);
    const ChartData& data() const { return m_data; }
    // The figures in words (also the accessible help text).
    QString figures() const;

    // `data` drawn off screen as a picture of `size` pixels, or on one landscape A4 PDF page.
    static bool writePng(const ChartData& data, const QString& path, QSize size = QSize(960, 600));
    static bool writePdf(const ChartData& data, const QString& path);
    // What this view shows, the same ways.
    bool savePng(const QString& path) const { return writePng(m_data, path, size().expandedTo(QSize(640, 400))); }
    bool savePdf(const QString& path) const { return writePdf(m_data, path); }

    // The context menu's items: a save dialog, then the file.
    void savePngAsked();
    void savePdfAsked();

signals:
    // The chart shows new data.
    void redrawn();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void build();
    ChartData m_data;
    bool m_shown = false;
};

} // namespace ostrel
