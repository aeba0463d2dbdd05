#pragma once
// The untitled start-up window: greets the user, runs the notice worker and hands over to the
// login window when it is done.
#include "app/Fetch.h"
#include "app/ShellServices.h"
#include "ui/Background.h"
#include "ui/Workbench.h"

#include <QWidget>

#include <memory>

class QProgressBar;
class QTimer;

namespace Ui {
class StartupWindow;
}

namespace ostrel {

class StartupWindow : public QWidget {
    Q_OBJECT
public:
    // Starts the worker: it probes the network (unless `probe` is false: tests set
    // ShellState.networkReachable first) and fetches the notices with `fetch`.
    // Hands `services` and `shell` on to the login window.
    StartupWindow(const Workbench& services, const ShellServices& shell, Fetcher fetch, bool probe = true);
    ~StartupWindow() override;

    bool handedOver() const { return m_handedOver; }
    QProgressBar* progressBar() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void poll();
    void showPendingStatus();
    void handOver();
    void paintLabelsWhite();
    void startWorker(bool probe);

    Workbench m_services;
    ShellServices m_shell;
    Fetcher m_fetch;
    std::unique_ptr<Ui::StartupWindow> m_ui;
    QTimer* m_clock = nullptr;
    Background m_worker{this};
    bool m_handedOver = false;
};

} // namespace ostrel
