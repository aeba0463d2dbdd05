#pragma once
// "提示": the small modal window that confirms a posting.
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class SalesConfirmWindow;
}

namespace ostrel {

class SalesConfirmWindow : public QDialog {
    Q_OBJECT
public:
    // `post` runs when "确认入账" is chosen, before the window closes.
    SalesConfirmWindow(const QString& receipt, const QString& payment, const QString& change,
                       std::function<void()> post, QWidget* parent = nullptr);
    ~SalesConfirmWindow() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void confirm();

    std::unique_ptr<Ui::SalesConfirmWindow> m_ui;
    std::function<void()> m_post;
};

} // namespace ostrel
