#include "app/StartupWindow.h"

#include "app/LoginWindow.h"
#include "app/Notices.h"
#include "app/Pictures.h"
#include "app/Shell.h"
#include "ui/ControlNames.h"
#include "app/ShellState.h"
#include "core/InstallSettings.h"
#include "core/platform/Platform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace ostrel {

StartupWindow::StartupWindow(const Workbench& services, Fetcher fetch, bool probe)
    : QWidget(nullptr, Qt::FramelessWindowHint), m_services(services), m_fetch(std::move(fetch))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("StartupWindow");
    setFixedSize(380, 257);
    ShellState& state = shellState();

    m_welcome = new QLabel(this);
    tagged(m_welcome, "欢迎_标签", "欢迎");
    m_welcome->setGeometry(24, 40, 332, 140);
    m_loading = new QLabel("程序载入中......", this);
    tagged(m_loading, "透明标签1", "程序载入中......");
    m_loading->setGeometry(24, 200, 160, 20);
    m_info = new QLabel(this);
    tagged(m_info, "信息标签", "信息");
    m_info->setGeometry(184, 200, 180, 20);
    m_info->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {m_welcome, m_loading, m_info}) {
        l->setAttribute(Qt::WA_TranslucentBackground);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(pal);
    }
    m_progress = new QProgressBar(this);
    tagged(m_progress, "进度条1", "进度");
    m_progress->setGeometry(0, height() - 4, width(), 4);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_clock = new QTimer(this);
    m_clock->setObjectName("时钟1");

    state.startupRunning = true;

    m_welcome->setText(QString::fromUtf8("欢迎使用QuorvinHIS系统\r\n\r\n官方网站是") + shell::makerWeb() +
                       QString::fromUtf8("\r\n\r\n官方QQ群号：3180642\r\n\r\nEsc强制退出"));

    QPalette pal = palette();
    pal.setBrush(QPalette::Window, pictures::startupBackground(size()));
    setPalette(pal);
    setAutoFillBackground(true);
    if (QScreen* s = QApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());

    // The picture download drives the bar; its reports come from the worker's thread.
    QPointer<QProgressBar> bar = m_progress;
    ProgressCallback progress = [bar](int percent) {
        shell::onUiThread(bar, [bar, percent] { if (bar) bar->setValue(percent); });
    };
    Fetcher fetcher = m_fetch;
    // The worker touches only the process state, which outlives it: a window closed meanwhile
    // (Esc) does not wait for it.
    m_worker.run(
        [fetcher, progress, probe, &platform = m_services.platform](std::stop_token) {
            ShellState& state = shellState();
            if (probe) state.networkReachable = platform.probe(installSetting(install::ProbeHost), 2000) > 0;
            fetchNotices(state, fetcher, progress);
        },
        [this] { handOver(); });

    m_clock->setSingleShot(true);
    m_clock->setInterval(100);
    connect(m_clock, &QTimer::timeout, this, &StartupWindow::poll);
    m_clock->start();
}

StartupWindow::~StartupWindow() = default;

void StartupWindow::showPendingStatus()
{
    std::string text;
    if (shellState().startupStatus.take(text)) m_info->setText(QString::fromStdString(text));
}

void StartupWindow::poll()
{
    // The bar creeps on while the worker runs (the picture download drives it itself); the timer
    // re-arms at a short interval instead of spinning.  The worker's end hands over.
    if (m_handedOver) return;
    if (shellState().startupStatus.text() != "正在获取网络图片")
        m_progress->setValue(qMin(m_progress->maximum(), m_progress->value() + 1));
    showPendingStatus();
    m_clock->start(10);
}

void StartupWindow::handOver()
{
    m_clock->stop();
    showPendingStatus();
    m_handedOver = true;
    shell::openLoginWindow(m_services);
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
