#pragma once
// The settings window's "关于" page: the product, its version and the licence.
#include <QWidget>

#include <memory>

namespace Ui {
class AboutPage;
}

namespace ostrel {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
    ~AboutPage() override;

    // The licence text of the page.
    static QString licenceText();

private:
    std::unique_ptr<Ui::AboutPage> m_ui;
};

} // namespace ostrel
