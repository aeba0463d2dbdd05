#pragma once
// The settings window's "找回密码" page: a local user's new password, given the doctor's name and the hint.
#include <QWidget>

#include <memory>

namespace Ui {
class RecoverPasswordPage;
}

namespace ostrel {

class RecoverPasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit RecoverPasswordPage(QWidget* parent = nullptr);
    ~RecoverPasswordPage() override;

    // "确定": sets the new password (the user table shows its own messages).
    void confirm();

private:
    std::unique_ptr<Ui::RecoverPasswordPage> m_ui;
};

} // namespace ostrel
