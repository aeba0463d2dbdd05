#pragma once
// "导出" of a statistics window: the save dialog (a workbook or a PDF), the replace question, the
// charts drawn as pictures for a PDF, the office's work on a worker and the message at its end.
#include "stats/StatisticsExport.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <functional>
#include <vector>

class QString;
class QWidget;

namespace ostrel {

class ChartView;

// Asks where, then writes `sheet` on `job`; `done(saved)` runs on the UI thread after the message
// (not when the user cancelled).  False when nothing was started.
bool exportStatisticsAsked(QWidget* owner, Background& job, const Workbench& services, StatisticsKind kind,
                           const QString& dialogTitle, StatisticsSheet sheet, const std::vector<const ChartView*>& charts,
                           std::function<void(bool)> done);

} // namespace ostrel
