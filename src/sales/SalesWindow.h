#pragma once
// "销售系统": the counter's cash register.  Amounts are typed one per line, totalled, paid and
// posted into the day's sales table of the logged-in account.
#include <QMainWindow>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace ostrel {

class SalesWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit SalesWindow(QWidget* parent = nullptr);
    ~SalesWindow() override;

    // Opens the confirmation window when the payment box is not empty ("入账(F8)", menu "入账").
    void requestPosting();
    // Posts the sale on the grid into today's table.  Returns true when a record was stored.
    bool post();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi();
    void updateClock();
    void addLine(const QString& amount);
    void moveCurrentRow(int step);
    void removeCurrentRow();
    void renumber();
    void recompute();
    void updateChange();
    void refreshReceiptNumber();
    void clearSale();
    void openStatistics();

    QLabel* m_receipt = nullptr;      // 标签3
    QLabel* m_clock = nullptr;        // 标签5
    QTableWidget* m_grid = nullptr;   // 高级表格
    QLineEdit* m_entry = nullptr;     // 编辑框3
    QLabel* m_total = nullptr;        // 标签24
    QLabel* m_due = nullptr;          // 标签10
    QLineEdit* m_discount = nullptr;  // 编辑框1 (hidden)
    QLineEdit* m_payment = nullptr;   // 编辑框2
    QLabel* m_change = nullptr;       // 标签18
    QLineEdit* m_content = nullptr;   // 编辑框4 (hidden)
    QTimer* m_clockTimer = nullptr;
    int m_pressedKey = 0;
};

} // namespace ostrel
