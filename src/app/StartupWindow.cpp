#include "app/StartupWindow.h"

#include "app/LoginWindow.h"
#include "app/Notices.h"
#include "app/Pictures.h"
#include "app/Shell.h"
#include "ui/ControlNames.h"
#include "app/ShellState.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/platform/Platform.h"
#include "ui/Text.h"
#include "ui_StartupWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace ostrel {

StartupWindow::StartupWindow(const Workbench& services, const ShellServices& shell, Fetcher fetch, bool probe)
    : QWidget(nullptr, Qt::FramelessWindowHint), m_services(services), m_shell(shell), m_fetch(std::move(fetch)),
      m_ui(std::make_unique<Ui::StartupWindow>())
{
    m_ui->setupUi(this);
    nameForm(this);
    setAttribute(Qt::WA_DeleteOnClose);
    paintLabelsWhite();
    m_clock = new QTimer(this);
    m_clock->setObjectName("时钟1");

    shellState().startupRunning = true;

    m_ui->欢迎_标签->setText(q("欢迎使用QuorvinHIS系统\r\n\r\n官方网站是") + shell::makerWeb() +
                             q("\r\n\r\n官方QQ群号：3180642\r\n\r\nEsc强制退出"));

    QPalette pal = palette();
    pal.setBrush(QPalette::Window, pictures::startupBackground(size()));
    setPalette(pal);
    setAutoFillBackground(true);
    if (QScreen* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());

    startWorker(probe);

    m_clock->setSingleShot(true);
    m_clock->setInterval(100);
    connect(m_clock, &QTimer::timeout, this, &StartupWindow::poll);
    m_clock->start();
}

void StartupWindow::paintLabelsWhite()
{
    // The labels sit on the background picture: see-through, white letters.
    for (QLabel* l : {m_ui->欢迎_标签, m_ui->透明标签1, m_ui->信息标签}) {
        l->setAttribute(Qt::WA_TranslucentBackground);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(pal);
    }
}

void StartupWindow::startWorker(bool probe)
{
    // The picture download drives the bar; its reports come from the worker's thread.
    QPointer<QProgressBar> bar = progressBar();
    ProgressCallback progress = [bar](int percent) {
        shell::onUiThread(bar, [bar, percent] { if (bar) bar->setValue(percent); });
    };
    Fetcher fetcher = m_fetch;
    // The worker touches only the process state, which outlives it: a window closed meanwhile
    // (Esc) does not wait for it.
    m_worker.run(
        [fetcher, progress, probe, &platform = m_services.platform](std::stop_token) {
            ShellState& state = shellState();
            if (probe) state.networkReachable = platform.probe(installSetting(setting::ProbeHost), 2000) > 0;
            fetchNotices(state, fetcher, progress);
        },
        [this] { handOver(); });
}

QProgressBar* StartupWindow::progressBar() const { return m_ui->进度条1; }

StartupWindow::~StartupWindow() = default;

void StartupWindow::showPendingStatus()
{
    std::string text;
    if (shellState().startupStatus.take(text)) m_ui->信息标签->setText(q(text));
}

void StartupWindow::poll()
{
    // The bar creeps on while the worker runs (the picture download drives it itself); the timer
    // re-arms at a short interval instead of spinning.  The worker's end hands over.
    if (m_handedOver) return;
    if (shellState().startupStatus.text() != "正在获取网络图片")
        progressBar()->setValue(qMin(progressBar()->maximum(), progressBar()->value() + 1));
    showPendingStatus();
    m_clock->start(10);
}

void StartupWindow::handOver()
{
    m_clock->stop();
    showPendingStatus();
    m_handedOver = true;
    shell::openLoginWindow(m_services, m_shell);
    close();
}

void StartupWindow::closeEvent(QCloseEvent* event)
{
    if (!m_handedOver) {
        // Closed (for example with Esc) before the login window exists: the program ends.
        event->accept();
        shell::endProgram(0);
        return;
    }
    showPendingStatus();
    event->accept();
}

void StartupWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace ostrel
