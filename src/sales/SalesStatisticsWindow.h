#pragma once
// "销售统计表": every posted sale of the logged-in user over a range of days, with a totals row.
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace Ui {
class SalesStatisticsWindow;
}

namespace ostrel {

class SalesStatisticsWindow : public QDialog {
    Q_OBJECT
public:
    explicit SalesStatisticsWindow(const Workbench& services, QWidget* parent = nullptr);
    ~SalesStatisticsWindow() override;

    // "统计": empties the list and fills it on a worker; a fill already running is replaced.
    void startFill();
    // True while a fill is under way, until its last rows have reached the list.
    bool fillRunning() const { return m_fill.running(); }
    // True once the worker of the latest fill has handed over all its rows (they may still be on
    // their way to the list).
    bool fillWorkerDone() const { return m_fill.workerDone(); }

private:
    void appendRows(const std::vector<std::vector<std::string>>& rows);
    void makeTotals();
    void clearDatabase();

    std::unique_ptr<Ui::SalesStatisticsWindow> m_ui;
    Workbench m_services;
    QMenu* m_menu = nullptr;           // 菜单
    ListFill<std::vector<std::vector<std::string>>> m_fill{this};
};

} // namespace ostrel
