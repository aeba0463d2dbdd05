#pragma once
// The settings window's "修改密码" page: a local user's new password, given the current one.
#include <QWidget>

#include <memory>

namespace Ui {
class ChangePasswordPage;
}

namespace ostrel {

class ChangePasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit ChangePasswordPage(QWidget* parent = nullptr);
    ~ChangePasswordPage() override;

    // "确定": changes the password (the user table shows its own messages).
    void confirm();

private:
    std::unique_ptr<Ui::ChangePasswordPage> m_ui;
};

} // namespace ostrel
