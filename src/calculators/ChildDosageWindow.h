#pragma once
// "儿童药量计算": finds a drug of the local drug table by name or pinyin code and computes a
// child's dose from the weight, or from the age through an estimated weight.
#include "calculators/ChildDosage.h"
#include "ui/ListFill.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <memory>
#include <vector>

namespace Ui {
class ChildDosageWindow;
}

namespace ostrel {

class ChildDosageWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChildDosageWindow(const Workbench& services, QWidget* parent = nullptr);
    ~ChildDosageWindow() override;

    void calculate();                 // "计算"
    void removeSelected();            // "删除选中药品"
    // True while a fill is under way, until its last rows have reached the list.
    bool fillRunning() const { return m_fill.running(); }
    // True once the worker of the latest fill has handed over all its rows (they may still be on
    // their way to the list).
    bool fillWorkerDone() const { return m_fill.workerDone(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectControls();
    // Empties the list and fills it on a worker; a fill still running is replaced by this one.
    void startFill(const QString& text, DrugSearchKind kind);
    void appendRows(const std::vector<std::size_t>& found);
    void showChosen();
    void computeDose(const QString& unit);

    Workbench m_services;
    std::unique_ptr<Ui::ChildDosageWindow> m_ui;
    std::shared_ptr<const DrugCache> m_cache;
    int m_listedRows = 0;
    ListFill<std::vector<std::size_t>> m_fill{this};
};

} // namespace ostrel
