#pragma once
// "数值转换到金额": a typed amount in capital numerals, ready to copy.
#include <QDialog>

#include <memory>

namespace Ui {
class AmountCapitalsWindow;
}

namespace ostrel {

class AmountCapitalsWindow : public QDialog {
    Q_OBJECT
public:
    explicit AmountCapitalsWindow(QWidget* parent = nullptr);
    ~AmountCapitalsWindow() override;

    void convert();   // "转换"
    void copy();      // "复制"

private:
    std::unique_ptr<Ui::AmountCapitalsWindow> m_ui;
};

} // namespace ostrel
