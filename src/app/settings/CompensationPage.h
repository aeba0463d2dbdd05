#pragma once
// The settings window's "补偿信息" page: where the compensation and assistance tables keep their
// columns, and whether the network configuration is fetched at the next start.
#include <QWidget>

#include <array>
#include <memory>
#include <string>

class QLineEdit;

namespace Ui {
class CompensationPage;
}

namespace ostrel {

class CompensationPage : public QWidget {
    Q_OBJECT
public:
    explicit CompensationPage(QWidget* parent = nullptr);
    ~CompensationPage() override;

    // The twelve boxes in the order of setting::CompensationColumns, and the "下次自动同步网络配置" box.
    void setColumns(const std::array<std::string, 12>& columns, bool autoSync);
    std::array<std::string, 12> columns() const;
    bool autoSync() const;

signals:
    void confirmClicked();   // "确定"
    void autoSetClicked();   // "自动设置"

private:
    std::unique_ptr<Ui::CompensationPage> m_ui;
    std::array<QLineEdit*, 12> m_boxes{};
};

} // namespace ostrel
