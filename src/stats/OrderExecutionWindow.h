#pragma once
// "医嘱执行情况查询": for a chosen day, whether each inpatient of the user's departments had orders
// executed, or the same for one patient by inpatient number.  The department codes and the in-ward
// answer are read on a worker when the window opens; every query runs on a worker too, and a new
// "查询" replaces the one still running.
#include "stats/OrderExecution.h"
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace Ui {
class OrderExecutionWindow;
}

namespace ostrel {

class OrderExecutionWindow : public QWidget {
    Q_OBJECT
public:
    // `returnTo` is shown again when this window closes; without one the business main window is.
    explicit OrderExecutionWindow(const Workbench& services, QWidget* returnTo = nullptr);
    ~OrderExecutionWindow() override;

    // "查询".  Does nothing while the window is still reading the in-ward answer.
    void query();
    // True until the opening requests have answered.
    bool opening() const { return m_opening; }
    // True from "查询" until its last row has reached the list.
    bool queryRunning() const { return m_query.running(); }
    const std::string& inWardAnswer() const { return m_inWardAnswer; }

signals:
    // The opening requests have answered; "查询" works from now on.
    void opened();
    // A query has put its last row into the list and shows "查询完成".
    void queryFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Batch {
        std::vector<WardRow> rows;
        bool last = false;     // the query is complete
        bool single = false;   // a single-patient query
    };

    void buildMenu();
    void startOpening();
    void setSingleMode(bool single);
    void addBatch(const Batch& batch);
    QString selectedCell(int column) const;
    void copyCell(int column);
    void checkThisPatient();

    std::unique_ptr<Ui::OrderExecutionWindow> m_ui;
    Workbench m_services;
    QPointer<QWidget> m_returnTo;
    QMenu* m_menu = nullptr;   // 右键菜单
    std::string m_inWardAnswer;
    bool m_opening = true;
    ListFill<std::string> m_open{this};
    ListFill<Batch> m_query{this};
};

} // namespace ostrel
