#pragma once
// "销售系统": the counter's cash register.  Amounts are typed one per line, totalled, paid and
// posted into the day's sales table of the logged-in account.  The sale itself is a SaleSheet;
// the window shows it and hands it what the cashier types.
#include "core/TimeFormat.h"
#include "sales/SaleSheet.h"
#include "ui/Workbench.h"

#include <QMainWindow>

#include <memory>

class QTimer;

namespace Ui {
class SalesWindow;
}

namespace ostrel {

class SalesWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SalesWindow(const Workbench& services, QWidget* parent = nullptr);
    ~SalesWindow() override;

    // Opens the confirmation window when the payment box is not empty ("入账(F8)", menu "入账").
    void requestPosting();
    // Posts the sale on the grid into today's table.  Returns true when a record was stored.
    bool post();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUpGrid();
    void connectKeys();
    DateTime now() const;
    void updateClock();
    void onEntryKey(int key);
    void moveCurrentRow(int step);
    void removeCurrentRow();
    void showSheet(int currentRow);
    void showChange();
    void refreshReceiptNumber();
    void openStatistics();

    std::unique_ptr<Ui::SalesWindow> m_ui;
    Workbench m_services;
    SaleSheet m_sheet;
    QTimer* m_clockTimer = nullptr;
    int m_pressedKey = 0;
};

} // namespace ostrel
