/*
 * Runs on the UI thread: it refuses while the Background job is busy, asks for a path and whether
 * to replace an existing file, and for a .pdf path draws each non-empty chart into a temporary
 * PNG. The job's worker opens an ExcelTable on the office session and runs the workbook or PDF
 * export. Its reply callback on the UI thread drops the pictures, restores the cursor, shows
 * success or failure and calls done.
 */
#include "stats/StatisticsExporting.h"

#include "core/HisSession.h"
#include "office/ExcelTable.h"
#include "ui/Dialogs.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "ui/charts/ChartView.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <memory>

namespace ostrel {

bool exportStatisticsAsked(QWidget* owner, Background& job, const Workbench& services, StatisticsKind kind,
                           const QString& dialogTitle, StatisticsSheet sheet, const std::vector<const ChartView*>& charts,
                           std::function<void(bool)> done)
{
    // Only one export runs on a job at a time. False means nothing was started, as also when the
    // dialog is cancelled or replacing is refused.
    if (job.busy()) return false;
    const QString path = saveFileDialog(owner, dialogTitle, q(kStatisticsExportFilter), q("xls"));
    if (path.isEmpty()) return false;
    if (QFileInfo::exists(path) &&
        messageBox(owner, q("当前文件已经存在，是否需要替换？"), q("提示"), MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
        return false;
    // The format is chosen by extension alone, ignoring case; any other path is written as a
    // workbook.
    const bool pdf = path.endsWith(q(".pdf"), Qt::CaseInsensitive);
    // The charts as the window shows them, drawn here (widgets are the UI thread's) into pictures
    // that the worker hands to the office; removed when the export has ended.
    auto pictures = std::make_shared<std::vector<std::unique_ptr<QTemporaryFile>>>();
    std::vector<std::string> files;
    // For a workbook the loop runs over an empty list, so no pictures are drawn.
    for (const ChartView* chart : pdf ? charts : std::vector<const ChartView*>{}) {
        if (!chart || chart->data().empty()) continue;
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + q("/ostrel-chart-XXXXXX.png"));
        // The file is opened only to create its unique name and then closed for writePng. A
        // picture that fails to draw is still kept for removal but is not passed to the worker.
        if (!file->open()) continue;
        file->close();
        if (ChartView::writePng(chart->data(), file->fileName())) files.push_back(utf8(file->fileName()));
        pictures->push_back(std::move(file));
    }
    OfficeSession* office = &services.office;
    const std::string provider = services.login.spreadsheetProvider;
    owner->setCursor(Qt::BusyCursor);
    job.run(
        [kind, sheet = std::move(sheet), target = utf8(path), provider, office, pdf, files](std::stop_token) {
            ExcelTable excel(*office);
            return pdf ? exportStatisticsPdf(kind, sheet, target, provider, excel, *office, files)
                       : exportStatistics(kind, sheet, target, provider, excel);
        },
        [owner, pictures, done = std::move(done)](bool saved) {
            // The shared pointer held by this callback keeps the temporary files alive until the
            // export ends; clearing it deletes them, and QTemporaryFile removes its file on
            // destruction.
            pictures->clear();
            owner->unsetCursor();
            if (saved) messageBox(owner, q(kStatisticsExportDone), q("信息："), MsgButtons::Ok, MsgIcon::Information);
            else messageBox(owner, q(kStatisticsExportFailed), q("错误"), MsgButtons::Ok, MsgIcon::Error);
            if (done) done(saved);
        });
    return true;
}

} // namespace ostrel
