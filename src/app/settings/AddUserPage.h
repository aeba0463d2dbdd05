#pragma once
// The settings window's "添加用户" page: a local user of the user table.
#include <QWidget>

#include <memory>

namespace Ui {
class AddUserPage;
}

namespace ostrel {

class AddUserPage : public QWidget {
    Q_OBJECT
public:
    explicit AddUserPage(QWidget* parent = nullptr);
    ~AddUserPage() override;

    // "确定": adds the user (the user table shows its own messages).
    void confirm();

private:
    std::unique_ptr<Ui::AddUserPage> m_ui;
};

} // namespace ostrel
