// What a clerk waits for when a table of 5,000 rows changes: its chart taken from the rows again
// and drawn (the discharges a day and the cost a settlement category; the month's compensation
// from the check of a 5,000-row report), beside the list control filled with the same rows.
// Target: a chart redrawn under 20 ms.  And "查看PDF": the window opened on a written record of
// ten pages until its first page is painted, beside QtPdf drawing that page alone.  Target: under
// 300 ms.
//   bench_charts [--benchmark_...]
// Measure an optimised build:
//   cmake --preset release && cmake --build build/release --target bench_charts
//   QT_QPA_PLATFORM=offscreen build/release/bench/charts/bench_charts
#include "core/CompensationCheck.h"
#include "record/PdfWindow.h"
#include "reports/ReportCharts.h"
#include "stats/StatsCharts.h"
#include "ui/Workbench.h"
#include "ui/charts/ChartView.h"

#include "TestWorkbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPdfView>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace ostrel;

namespace {

constexpr int kRows = 5000;

std::vector<DischargeRow> dischargeRows()
{
    const char* kinds[] = {"新农合", "城乡居民", "职工医保", "自费"};
    std::vector<DischargeRow> rows;
    for (int i = 0; i < kRows; ++i) {
        DischargeRow row(DischargeColumnCount);
        row[ColName] = "患者" + std::to_string(i);
        row[ColPayKind] = kinds[i % 4];
        row[ColTotal] = std::to_string(800 + i % 4000) + ".5";
        row[ColDischarged] = "2026-05-" + std::to_string(1 + i % 31) + " 09:00:00";
        rows.push_back(std::move(row));
    }
    return rows;
}

struct Month {
    std::vector<std::vector<std::string>> report;
    ImportTable sheet;
    SheetNotes notes;
};

Month month()
{
    Month m;
    for (int i = 0; i < kRows; ++i) {
        const std::string name = "患者" + std::to_string(i);
        const std::string total = std::to_string(1000 + i % 3000) + ".5";
        std::vector<std::string> row(23);
        row[0] = std::to_string(i + 1);
        row[2] = i % 7 == 3 ? "未补偿" + std::to_string(i) : name;
        row[18] = total;
        m.report.push_back(std::move(row));
        m.sheet.push_back({name, total, "500", "500.5"});
        m.notes.sheetRows.push_back(i + 3);
    }
    return m;
}

// Drawn as the window paints it.
void paint(ChartView& view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    view.render(&painter);
}

void BM_DischargeChartsRedrawn(benchmark::State& state)
{
    const std::vector<DischargeRow> rows = dischargeRows();
    ChartView days, kinds;
    days.resize(440, 198);
    kinds.resize(440, 198);
    bool odd = false;
    for (auto _ : state) {
        // Every turn other data (one row less or more), as after a deleted row.
        const std::vector<DischargeRow> shown(rows.begin(), rows.end() - (odd = !odd));
        days.showData(dischargesPerDay(shown, {2026, 5, 1}, {2026, 5, 31}));
        kinds.showData(costByPayKind(shown));
        paint(days);
        paint(kinds);
    }
}
BENCHMARK(BM_DischargeChartsRedrawn)->Unit(benchmark::kMillisecond);

void BM_CompensationChartRedrawn(benchmark::State& state)
{
    const Month m = month();
    ChartView view;
    view.resize(420, 300);
    ReportColumns columns;
    columns.name = 2;
    columns.total = 18;
    columns.number = 0;
    bool odd = false;
    for (auto _ : state) {
        std::vector<std::vector<std::string>> report(m.report.begin(), m.report.end() - (odd = !odd));
        view.showData(compensationChart(checkCompensation(report, columns, m.sheet, m.notes)));
        paint(view);
    }
}
BENCHMARK(BM_CompensationChartRedrawn)->Unit(benchmark::kMillisecond);

// Baseline: the list control filled with the same 5,000 rows, as the window does anyway.
void BM_ListFilled(benchmark::State& state)
{
    const std::vector<DischargeRow> rows = dischargeRows();
    QTreeWidget list;
    list.setColumnCount(DischargeColumnCount);
    for (auto _ : state) {
        list.clear();
        QList<QTreeWidgetItem*> items;
        for (const DischargeRow& row : rows) {
            QStringList cells;
            for (const std::string& cell : row) cells << QString::fromStdString(cell);
            items << new QTreeWidgetItem(cells);
        }
        list.addTopLevelItems(items);
    }
}
BENCHMARK(BM_ListFilled)->Unit(benchmark::kMillisecond);

// A record of ten A4 pages of text, as the office writes one.
QString writtenRecord(const QTemporaryDir& dir)
{
    const QString path = dir.filePath("record.pdf");
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 0; page < 10; ++page) {
        if (page) writer.newPage();
        for (int line = 0; line < 40; ++line)
            painter.drawText(200, 300 + line * 300, QString::fromUtf8("入院记录 第%1页 第%2行：主诉、现病史、既往史、体格检查").arg(page + 1).arg(line + 1));
    }
    return path;
}

// Dark pixels: text drawn on the page.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (qGray(image.pixel(x, y)) < 96) return true;
    return false;
}

void BM_PdfWindowFirstPage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writtenRecord(dir);
    test::TestWorkbench bench;   // the services a window takes
    const Workbench services = bench.services();
    for (auto _ : state) {
        auto* w = new PdfWindow(services, path, QString::fromUtf8("入院记录"));
        w->resize(820, 900);
        w->show();
        // The view draws its pages on a thread of its own: the page is shown once the text is on
        // the painted viewport.
        QWidget* viewport = w->findChild<QPdfView*>()->viewport();
        QElapsedTimer limit;
        limit.start();
        while (!hasInk(viewport->grab().toImage()) && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        delete w;
    }
}
BENCHMARK(BM_PdfWindowFirstPage)->Unit(benchmark::kMillisecond);

// Baseline: QtPdf drawing the first page alone, at the width the window shows it.
void BM_FirstPageDrawn(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = writtenRecord(dir);
    for (auto _ : state) {
        QPdfDocument document;
        document.load(path);
        const QImage page = document.render(0, QSize(780, 1103));
        benchmark::DoNotOptimize(page.cacheKey());
    }
}
BENCHMARK(BM_FirstPageDrawn)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
