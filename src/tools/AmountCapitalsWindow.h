#pragma once
// "数值转换到金额": a typed amount in capital numerals, ready to copy.
#include <QDialog>

class QLineEdit;

namespace ostrel {

class AmountCapitalsWindow : public QDialog {
    Q_OBJECT
public:
    explicit AmountCapitalsWindow(QWidget* parent = nullptr);

    void convert();   // "转换"
    void copy();      // "复制"

private:
    QLineEdit* m_amount = nullptr;     // 金额_编辑框
    QLineEdit* m_capitals = nullptr;   // 大写_编辑框
};

} // namespace ostrel
