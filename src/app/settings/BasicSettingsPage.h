#pragma once
// The settings window's "基本设置" page: the program's style, the hospital's name and the edition.
#include "app/SettingsRules.h"

#include <QWidget>

#include <memory>

namespace Ui {
class BasicSettingsPage;
}

namespace ostrel {

class BasicSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit BasicSettingsPage(QWidget* parent = nullptr);
    ~BasicSettingsPage() override;

    void setChoice(const BasicChoice& choice);
    BasicChoice choice() const;

signals:
    void confirmClicked();   // "确定"

private:
    std::unique_ptr<Ui::BasicSettingsPage> m_ui;
};

} // namespace ostrel
