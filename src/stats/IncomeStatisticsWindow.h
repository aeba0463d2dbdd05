#pragma once
// "收入统计": the HIS department income report of a period, shown as a table, and the staff
// performance pay computed from it.  The report is read on a worker; closing the window stops it.
#include "stats/IncomeStatistics.h"
#include "ui/Background.h"
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class IncomeStatisticsWindow;
}

namespace ostrel {

class ChartView;

class IncomeStatisticsWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShortHeight = 317;   // opening and while a run goes on
    static constexpr int kTallHeight = 402;    // after a run, with the calculation area

    explicit IncomeStatisticsWindow(const Workbench& services, QWidget* parent = nullptr);
    ~IncomeStatisticsWindow() override;

    // "统计收入": reads the report of the period on a worker.
    void startStatistics();
    // "算工资": the pay per person from the table and the boxes.
    void computePay();
    // "导出": the table as a workbook, or as a PDF with the chart on a page of its own.
    void exportData();
    bool exporting() const { return m_export.busy(); }

    // From "统计" until its rows are shown.
    bool statisticsRunning() const { return m_running; }
    // The chart beside the table.
    const ChartView* chart() const;

signals:
    void statisticsFinished();
    void exportFinished(bool saved);

private:
    void showTable(const IncomeTable& table);
    void setHeight(int height);

    std::unique_ptr<Ui::IncomeStatisticsWindow> m_ui;
    Workbench m_services;
    bool m_running = false;   // a statistics run is under way
    IncomeTable m_table;              // the table shown
    std::string m_period;             // the period of the table shown
    ListFill<IncomeTable> m_statistics{this};
    Background m_export{this};
};

} // namespace ostrel
