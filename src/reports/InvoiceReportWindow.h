#pragma once
// What the inpatient and the outpatient invoice reports share: the fetch of a serial range on a
// worker (several invoices in flight, rows added in serial order, the skip question when a
// serial's turn comes), the list and its context menu, totals, renaming, deleting, the
// compensation import and the export.  Each report is a form of its own that derives from this
// and hands its controls over with bind().
#include "office/CompensationImport.h"
#include "office/ExcelTable.h"
#include "reports/InvoiceFetch.h"
#include "reports/ReportRows.h"
#include "reports/ReportExport.h"
#include "ui/CheckResultWindow.h"
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace ostrel {

class ChartView;

class ReportExportRun;

class InvoiceReportWindow : public QWidget {
    Q_OBJECT
public:
    ~InvoiceReportWindow() override;

    ReportKind kind() const { return m_kind; }
    // The list as the window holds it (what the list control shows).
    const ReportList& rows() const { return m_rows; }
    bool fetching() const { return m_fetching; }
    // From the export's start (after the dialog and the replace question) until its message.
    bool exporting() const;
    // From the import's start until its outcome has been shown (and merged).
    bool importing() const { return m_import.running(); }

    // The actions of the buttons and the context menu.
    void fetch();
    void importCompensation();
    void exportData();
    void deleteCurrent();
    void clearAll();
    void makeTotals();
    void renamePatient();
    // Inpatient only.
    void importAssistance();
    void editCompensation();
    void editAssistance();
    // "核对结果": the check of the last import against the list as it is now.
    void showCheck();

    // How a row came out of the last import's check; the marks follow the rows.
    enum class RowMark { None, Compensated, Accepted, Suggested, Uncompensated };
    const std::vector<RowMark>& marks() const { return m_marks; }
    CheckResultWindow* checkWindow() const { return m_check; }
    // The month's amounts compensated, suggested and uncompensated, beside the list.
    const ChartView* chart() const { return m_controls.chart; }

signals:
    // A fetch ended: completed (every serial done) or interrupted.
    void fetchEnded(bool completed);
    // An export ended and its message was shown.
    void exportFinished();

protected:
    // The imports open the settings on their "补偿信息" page when the compensation settings are
    // missing and the user agrees.
    InvoiceReportWindow(ReportKind kind, const Workbench& services, QWidget* parent);

    struct Controls {
        QTreeWidget* list = nullptr;
        QProgressBar* progress = nullptr;
        QLineEdit* first = nullptr;
        QLineEdit* last = nullptr;
        QPushButton* fetchButton = nullptr;
        QPushButton* importButton = nullptr;
        QPushButton* exportButton = nullptr;
        QLabel* status = nullptr;
        QComboBox* category = nullptr;             // inpatient only
        QPushButton* assistanceButton = nullptr;   // inpatient only
        QLabel* legend = nullptr;
        ChartView* chart = nullptr;                // shown after a compensation import
    };
    // The controls that both report forms name alike.
    template <class Form> static Controls formControls(Form& ui)
    {
        Controls c;
        c.list = ui.报表_超级列表框;
        c.progress = ui.进度条;
        c.first = ui.发票起始_编辑框;
        c.last = ui.发票结束_编辑框;
        c.fetchButton = ui.获取数据按钮;
        c.importButton = ui.导入补偿数据_按钮;
        c.exportButton = ui.导出数据_按钮;
        c.status = ui.取数据_透明标签;
        c.legend = ui.标记说明_标签;
        c.chart = ui.补偿图表;
        return c;
    }
    // Wires the controls: the buttons, the list and its context menu, the stored settings.
    void bind(const Controls& controls);
    void buildMenu();
    void showStoredState();
    void runImport(CompensationKind kind);
    void closeEvent(QCloseEvent* event) override;

    int selectedRow() const;
    void refreshList();
    void setListActionsEnabled(bool enabled);
    void editAmount(int column, const QString& title, const QString& what);

    Controls m_controls;
    QMenu* m_menu = nullptr;
    bool m_compensationReady = false;   // a fetch ran to its end
    bool m_assistanceReady = false;     // a compensation import merged
    bool m_fetching = false;

private:
    struct FetchEvent {
        enum Kind { Row, Progress, Ended } kind = Row;
        ReportRow row;
        std::uint64_t done = 0;
        bool completed = false;
    };
    struct ExportProgress {
        std::atomic<int> maximum{-1};   // the row count, once the export knows it
        std::atomic<int> done{0};
    };
    struct ImportResult {
        ImportOutcome outcome = ImportOutcome::Cancelled;
        ImportTable table;
        SheetNotes notes;
    };
    // The tolerance of the last check (data.ini).
    Decimal checkTolerance() const;
    CheckResult currentCheck(const Decimal& tolerance) const;
    void markRows(const CheckResult& check);
    void paintMarks();
    // The chart from the check of the rows as they are now (hidden before the first import).
    void refreshChart(const CheckResult* check = nullptr);
    bool acceptSuggestion(const CheckSuggestion& suggestion);
    bool busy() const { return m_fetching || exporting() || m_import.running(); }
    void importEnded(CompensationKind kind, const ImportResult& result);
    void showExportProgress();
    void exportEnded(ExportResult result);
    void startFetch(const FetchRange& range, int category);
    void onFetchEvent(const FetchEvent& event);
    void appendRow(ReportRow row);

    ReportKind m_kind;
    Workbench m_services;
    ReportList m_rows;
    ListFill<FetchEvent> m_fill{this};
    std::shared_ptr<ExportProgress> m_exportProgress;
    QTimer* m_exportTimer = nullptr;
    // The export's worker.  It belongs to the application, not the window: a window closed
    // mid-export leaves it running, and its outcome is then shown without the window.
    QPointer<ReportExportRun> m_exportRun;
    // Closing the window leaves an import's worker to end on its own (the office read may take a while).
    ListFill<ImportResult> m_import{this, ListFill<ImportResult>::OnStop::Leave};
    // The last import that merged, for the check.
    bool m_checked = false;
    CompensationKind m_checkKind = CompensationKind::Inpatient;
    ImportTable m_checkTable;
    SheetNotes m_checkNotes;
    std::vector<RowMark> m_marks;
    // Per row, as the marks: the import row whose near miss the clerk accepted for it, or -1.
    std::vector<int> m_acceptedFrom;
    QPointer<CheckResultWindow> m_check;
};

} // namespace ostrel
