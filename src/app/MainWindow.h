#pragma once
// The business main window: the hub after login.
#include "app/Fetch.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QMainWindow>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;

namespace ostrel {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `fetch` serves the update check and the network configuration sync.
    explicit MainWindow(const Workbench& services, Fetcher fetch = defaultFetcher());
    ~MainWindow() override;

    // Hides the update label and shows the three business menus.
    void letUserIn();
    bool userLetIn() const;
    // Makes the window visible and centred on the screen.
    void showCentred();

    QMenu* doctorMenu() const { return m_doctor; }
    QMenu* nurseMenu() const { return m_nurse; }
    QMenu* insuranceMenu() const { return m_insurance; }
    QAction* instantHelpAction() const { return m_instantHelp; }

    // Runs the item's action (as its menu item or button would).
    void openItem(const QString& item);
    // True while the organisation code and the network configuration are being read.
    bool hisReadRunning() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildControls();
    void toggleInstantHelp();
    void readFromHis(bool syncConfig);

    Workbench m_services;
    Fetcher m_fetch;
    QMenu* m_doctor = nullptr;
    QMenu* m_nurse = nullptr;
    QMenu* m_insurance = nullptr;
    QAction* m_instantHelp = nullptr;
    QGroupBox* m_group = nullptr;
    QPushButton* m_buttons[5] = {};
    QLabel* m_updateLabel = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_welcome = nullptr;
    QLabel* m_copyright = nullptr;
    Background m_updateCheck{this};
    Background m_hisRead{this};
};

} // namespace ostrel
