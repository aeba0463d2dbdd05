#pragma once
// The business main window: the hub after login.
#include "app/Fetch.h"
#include "app/ShellServices.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QMainWindow>

#include <memory>

class QAction;
class QMenu;
class QPushButton;

namespace Ui {
class MainWindow;
}

namespace ostrel {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `fetch` serves the update check and the network configuration sync.  The window enters
    // `shell.windows` as the main window while it exists.
    MainWindow(const Workbench& services, const ShellServices& shell, Fetcher fetch = defaultFetcher());
    ~MainWindow() override;

    // Hides the update label and shows the three business menus.
    void letUserIn();
    bool userLetIn() const;
    // Makes the window visible and centred on the screen.
    void showCentred();

    QMenu* doctorMenu() const;
    QMenu* nurseMenu() const;
    QMenu* insuranceMenu() const;
    QAction* instantHelpAction() const;

    // Runs the item's action (as its menu item or button would).
    void openItem(const QString& item);
    // True while the organisation code and the network configuration are being read.
    bool hisReadRunning() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connectMenus();
    void connectButtons();
    void toggleInstantHelp();
    void readFromHis(bool syncConfig);

    Workbench m_services;
    ShellServices m_shell;
    Fetcher m_fetch;
    std::unique_ptr<Ui::MainWindow> m_ui;
    QPushButton* m_buttons[5] = {};
    Background m_updateCheck{this};
    Background m_hisRead{this};
};

} // namespace ostrel
