#pragma once
// "出院病人统计": the cooperative-insurance inpatients one doctor discharged in a period, and their
// reconciliation with the county's published compensation list (a workbook).  The doctor list
// and each statistics run are read on workers; closing the window stops both.
#include "office/CompensationImport.h"
#include "stats/DischargeStatistics.h"
#include "ui/Background.h"
#include "ui/CheckResultWindow.h"
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class DischargeStatisticsWindow;
}

namespace ostrel {

class ChartView;

class DischargeStatisticsWindow : public QWidget {
    Q_OBJECT
public:
    // The import opens the settings on their "补偿信息" page when the compensation settings are
    // missing and the user agrees.
    explicit DischargeStatisticsWindow(const Workbench& services, QWidget* parent = nullptr);
    ~DischargeStatisticsWindow() override;

    // "统计": reads the chosen doctor's discharged patients of the period on a worker.
    void startStatistics();
    // "（核对）导入住院补偿公示表": imports the compensation list and keeps the rows found in it.
    void importCompensationList();
    // "导出": the list as a workbook, or as a PDF with the charts on pages of their own.
    void exportData();
    bool exporting() const { return m_export.busy(); }

    bool doctorsLoading() const { return m_doctors.running(); }
    // From "（核对）导入住院补偿公示表" until the import's outcome has been shown.
    bool importing() const { return m_import.running(); }
    // From "统计" until its rows are shown.
    bool statisticsRunning() const { return m_running; }
    // The pairs of the last import.
    const CompensationPairs& compensationPairs() const { return m_pairs; }
    // "核对结果" (also the list's context menu): the check of the last import.
    void showCheck();
    CheckResultWindow* checkWindow() const { return m_check; }
    // The charts beside the list: discharges a day, total cost a settlement category.
    const ChartView* dischargeChart() const;
    const ChartView* payKindChart() const;

signals:
    void doctorsLoaded();
    void statisticsFinished();
    void exportFinished(bool saved);

private:
    void showDoctors(const std::vector<Doctor>& doctors);
    void showRows(const std::vector<DischargeRow>& rows);
    void reconcileList();
    struct ImportResult {
        ImportOutcome outcome = ImportOutcome::Cancelled;
        ImportTable table;
        SheetNotes notes;
    };
    void importEnded(const ImportResult& result);
    std::vector<DischargeRow> listRows() const;
    void showListRows(const std::vector<DischargeRow>& rows);
    bool acceptSuggestion(const CheckSuggestion& suggestion);
    void closeCheck();
    void refreshCharts();

    std::unique_ptr<Ui::DischargeStatisticsWindow> m_ui;
    Workbench m_services;
    bool m_running = false;   // a statistics run is under way
    struct Period {
        DateTime first, second;
        bool ran = false;
    };
    Period m_period;   // the period of the last run, which the chart of days shows
    CompensationPairs m_pairs;
    ListFill<std::vector<Doctor>> m_doctors{this};
    ListFill<std::vector<DischargeRow>> m_statistics{this};
    // Closing the window leaves an import's worker to end on its own (the office read may take a while).
    ListFill<ImportResult> m_import{this, ListFill<ImportResult>::OnStop::Leave};
    // The last import's check: the list as it was before that reconciliation, and the import.
    bool m_checked = false;
    std::vector<DischargeRow> m_checkRows;
    ImportTable m_checkTable;
    SheetNotes m_checkNotes;
    CheckResult m_lastCheck;
    QPointer<CheckResultWindow> m_check;
    Background m_export{this};
};

} // namespace ostrel
