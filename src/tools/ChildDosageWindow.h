#pragma once
// "儿童药量计算": finds a drug of the local drug table by name or pinyin code and computes a
// child's dose from the weight, or from the age through an estimated weight.
#include "tools/ChildDosage.h"
#include "ui/ListFill.h"

#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

namespace ostrel {

class ChildDosageWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChildDosageWindow(QWidget* parent = nullptr);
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
    void buildUi();
    // Empties the list and fills it on a worker; a fill still running is replaced by this one.
    void startFill(const QString& text, DrugSearchKind kind);
    void appendRows(const std::vector<std::size_t>& found);
    void showChosen();
    void computeDose(const QString& unit);

    std::shared_ptr<const DrugCache> m_cache;
    QTreeWidget* m_list = nullptr;        // 超级列表框1
    QLineEdit* m_search = nullptr;        // 编辑框1
    QRadioButton* m_ageRadio = nullptr;   // 年龄_单选框
    QLineEdit* m_age = nullptr;           // 编辑框_年龄
    QComboBox* m_ageUnit = nullptr;       // 组合框1
    QRadioButton* m_weightRadio = nullptr;// 体重_单选框
    QLineEdit* m_weight = nullptr;        // 编辑框_体重
    QLineEdit* m_name = nullptr;          // 编辑框_名称
    QLineEdit* m_formula = nullptr;       // 编辑框_公式
    QLineEdit* m_dose = nullptr;          // 编辑框_用量
    int m_listedRows = 0;
    ListFill<std::vector<std::size_t>> m_fill{this};
};

} // namespace ostrel
