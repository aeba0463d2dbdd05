/*
 * Runs the visible part of the update. UpdateWindow downloads the package to a temporary file,
 * polling the byte counts on a timer, then hands it to ZipComponent, which fetches the signature,
 * verifies the package and installs it on its own thread. Results from the download and from the
 * worker are queued back onto the window's thread. A single stage value decides which of them
 * still count, so events arriving after a cancel or failure are ignored. Closing the window goes
 * through the same cancel path, and end() closes it once.
 */
#include "updater/UpdateWindow.h"

#include "core/InstallSettings.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/platform/Platform.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"
#include "updater/PackageSignature.h"
#include "updater/PackageUnpacker.h"
#include "ui_UpdateWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace ostrel::updater {
namespace {

constexpr const char* kCopyright = "Copyright © Ostrel 开发组  保留所有权利";

} // namespace

// --- ZipComponent ------------------------------------------------------------------------------

ZipComponent::ZipComponent(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("ZIP压缩1")); }

// Joining here keeps the worker, which captures this, from outliving the component.
ZipComponent::~ZipComponent() { stop(); }

void ZipComponent::stop()
{
    // Cancel comes before join. installPackage honours the token only until its swap begins, so
    // the join may still wait for a swap to finish.
    m_cancel.cancel();
    if (m_thread.joinable()) m_thread.join();
}

void ZipComponent::start(const InstallRequest& request, const std::string& signatureUrl,
                         const std::string& publicKeyHex, HttpTimeouts timeouts)
{
    stop();
    // The token is reset only after the old thread has been joined, so a new worker does not start
    // already cancelled.
    m_cancel.reset();
    m_installed = false;
    m_thread = std::thread([this, request, signatureUrl, publicKeyHex, timeouts] {
        // Every signal is emitted from a queued call on this object's thread, not from the worker.
        auto post = [this](auto fn) { QMetaObject::invokeMethod(this, fn, Qt::QueuedConnection); };
        const std::string signature = fetchSmall(signatureUrl, &m_cancel, timeouts).value_or(std::string());
        // A cancel during the signature fetch ends the worker without a failure signal.
        if (m_cancel.cancelled()) return;
        const SignatureCheck check = verifyPackage(request.archive, signature, publicKeyHex);
        if (check != SignatureCheck::Valid) {
            const QString reason = q(signatureMessage(check));
            post([this, reason] { emit failed(reason); });
            return;
        }
        const UnpackResult result = installPackage(
            request, [&](int p) {
                // Set before the 100 is posted; cancelInstall reads it only after stop() has
                // joined this thread.
                if (p >= 100) m_installed = true;
                post([this, p] { emit progress(p); });
            },
            &m_cancel);
        // A failure caused by cancelling is not reported.
        if (!result.ok && !m_cancel.cancelled()) {
            const QString reason = q("解压失败：" + result.error + "，更新已停止！");
            post([this, reason] { emit failed(reason); });
        }
    });
}

// --- UpdateWindow ------------------------------------------------------------------------------

UpdateWindow::UpdateWindow(UpdatePlan plan, Platform& platform, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::UpdateWindow>()), m_plan(std::move(plan)), m_platform(platform)
{
    m_ui->setupUi(this);
    nameForm(this);
    setFixedSize(380, 250);
    setStatus(m_ui->标签2->text());
    setDefaultCaption(QString());   // the updater's message boxes carry an empty caption

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("时钟1"));
    m_timer->setInterval(500);
    connect(m_timer, &QTimer::timeout, this, &UpdateWindow::tick);

    m_zip = new ZipComponent(this);
    connect(m_zip, &ZipComponent::progress, this, &UpdateWindow::unpackProgress);
    connect(m_zip, &ZipComponent::failed, this, &UpdateWindow::unpackFailed);

    m_ui->超级链接框1->setText(QStringLiteral("<a href=\"#\">%1</a>").arg(QString::fromUtf8(kCopyright)));
    connect(m_ui->超级链接框1, &QLabel::linkActivated, this,
            [this] { m_platform.openAddress(installSetting(setting::MakerWeb)); });
    connect(m_ui->按钮1, &QPushButton::clicked, this, &UpdateWindow::cancelRequested);
}

UpdateWindow::~UpdateWindow()
{
    m_download.stop();
    m_zip->stop();
}

std::string UpdateWindow::packageFile() const { return m_platform.temporaryFolder() + "/update.temp"; }

void UpdateWindow::setStatus(const QString& text)
{
    m_ui->标签2->setText(text);
}

// Tries up to 50 removals 20 ms apart, about one second. It succeeds as soon as lstat finds
// nothing, which also covers a file that never existed.
bool UpdateWindow::deletePackage()
{
    const std::string file = packageFile();
    struct stat st;
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::remove(file.c_str());
        if (::lstat(file.c_str(), &st) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void UpdateWindow::start()
{
    show();
    m_ui->编辑框1->setPlainText(q(m_plan.description));
    // The stage is set before the delete, so downloadFailed's guard lets a delete failure through.
    m_stage = Stage::Downloading;
    // A package left from an earlier run is removed first, so it is never taken for this one.
    if (!deletePackage()) {
        downloadFailed(QStringLiteral("无法删除旧的临时文件"));
        return;
    }
    Download::Events events;
    // Download callbacks are queued onto the window's thread before they touch the stage or the
    // widgets.
    events.finished = [this] { QMetaObject::invokeMethod(this, [this] { downloadFinished(); }, Qt::QueuedConnection); };
    events.failed = [this](std::string reason) {
        QMetaObject::invokeMethod(this, [this, reason] { downloadFailed(q(reason)); }, Qt::QueuedConnection);
    };
    m_download.start(m_plan.packageUrl, packageFile(), std::move(events), m_timeouts);
    m_timer->start(500);
}

// Runs every 500 ms while downloading, to show the current counts.
void UpdateWindow::tick()
{
    const std::int64_t done = m_download.bytesDone();
    const std::int64_t total = m_download.totalSize();
    m_ui->进度条1->setValue(downloadPercent(done, total));
    setStatus(q(downloadStatus(done, total)));
}

void UpdateWindow::downloadFailed(const QString& reason)
{
    // Once the stage has moved on, a late or repeated failure is dropped.
    if (m_stage != Stage::Downloading) return;
    m_timer->stop();
    m_stage = Stage::Failed;
    logEvent("download", "failed: " + reason.toStdString());
    deletePackage();
    m_ui->进度条1->setValue(0);
    setStatus(QStringLiteral("更新包下载失败（%1），请关闭窗口稍后重试！").arg(reason));
}

void UpdateWindow::downloadFinished()
{
    if (m_stage != Stage::Downloading) return;
    m_stage = Stage::Unpacking;
    logEvent("download", "package downloaded, unpacking");
    m_timer->stop();
    m_ui->进度条1->setValue(0);
    setStatus(QStringLiteral("文件下载完毕，即将执行解压缩任务！"));
    const std::string key = installSetting(setting::UpdatePublicKey);
    InstallRequest request;
    request.archive = packageFile();
    request.folder = m_plan.runFolder;
    request.settingsName = m_plan.settingsName;
    request.version = m_plan.remoteVersion;
    request.installedVersion = m_plan.localVersion;
    // The stage switches at once, but the worker starts 100 ms later. The check inside skips the
    // start if a cancel ended the update in between.
    QTimer::singleShot(100, this, [this, request, key] {
        // The signature is looked up beside the package: ".../pkg.zip" gives ".../pkg.zip.sig".
        if (m_stage == Stage::Unpacking) m_zip->start(request, m_plan.packageUrl + ".sig", key, m_timeouts);
    });
}

void UpdateWindow::unpackFailed(const QString& reason)
{
    if (m_stage != Stage::Unpacking) return;
    m_stage = Stage::Failed;
    logEvent("unpack", "failed: " + reason.toStdString());
    deletePackage();
    m_ui->进度条1->setValue(0);
    setStatus(reason);
}

void UpdateWindow::unpackProgress(int percent)
{
    if (m_stage != Stage::Unpacking) return;
    m_ui->进度条1->setValue(percent);
    setStatus(QStringLiteral("正在解压...%1%").arg(percent));
    // installPackage reports 100 only once the new files and the version are in place, so
    // finishing needs no further writes.
    if (percent >= 100) finish();
}

void UpdateWindow::finish()
{
    // The version was recorded together with the new files.
    m_stage = Stage::Finishing;
    logEvent("unpack", "new files in place; version " + m_plan.remoteVersion + " recorded");
    const auto program = afterUpdateProgram(m_plan);
    // A wanted restart takes precedence over the after-update program; every branch then ends the
    // window.
    if (m_plan.restartWanted) {
        deletePackage();
        if (messageBox(this, QStringLiteral("为了保证更新顺利进行，需要重启电脑后才能完成最后的更新，是否立即重启？"), QString(),
                       MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes)
            m_platform.restartComputer();
    } else if (program) {
        m_platform.startProgram(*program, {}, m_plan.runFolder);
    } else {
        // An after-update program that would lead out of the run folder is not started.
        hide();
        deletePackage();
        messageBox(this, QStringLiteral("更新完毕！"), QString(), MsgButtons::Ok, MsgIcon::Information);
    }
    end();
}

// Idle and Failed close at once, and Unpacking has its own path. A download with no bytes yet
// stops without asking. Finishing and Ended ignore the request.
void UpdateWindow::cancelRequested()
{
    switch (m_stage) {
    case Stage::Idle:
    case Stage::Failed:
        end();
        return;
    case Stage::Downloading:
        break;
    case Stage::Unpacking:
        cancelInstall();
        return;
    default:
        return;   // finishing runs to its end
    }
    if (m_download.bytesDone() == 0) {
        m_download.stop();
        deletePackage();
        end();
        return;
    }
    if (messageBox(this, QStringLiteral("是否取消结束更新？"), QString(), MsgButtons::YesNo, MsgIcon::Warning) !=
        MsgAnswer::Yes)
        return;
    // Checked again, because queued download events can be handled while the question is open.
    if (m_stage != Stage::Downloading) return;   // the download ended while the question was open
    // When stopping fails, the stage stays Downloading and the timer keeps running, so the user
    // can ask again.
    if (!m_download.stop()) {
        messageBox(this, QStringLiteral("取消更新失败！请重试！"), QString(), MsgButtons::Ok, MsgIcon::Warning);
        return;
    }
    m_timer->stop();
    // Ended makes download events that arrive during the one-second delay before end() be ignored.
    m_stage = Stage::Ended;
    deletePackage();
    hide();
    QTimer::singleShot(1000, this, &UpdateWindow::end);
}

// While the signature is fetched or the package unpacked, cancelling is still possible; once the
// files are swapped in, the update is complete and finishes as usual.
void UpdateWindow::cancelInstall()
{
    if (messageBox(this, QStringLiteral("是否取消结束更新？"), QString(), MsgButtons::YesNo, MsgIcon::Warning) !=
        MsgAnswer::Yes)
        return;
    if (m_stage != Stage::Unpacking) return;   // it ended while the question was open
    m_zip->stop();
    // stop() has joined the worker. If it reached 100 before seeing the cancel, the files are
    // already swapped in, so the update is completed rather than abandoned.
    if (m_zip->installed()) {
        finish();
        return;
    }
    deletePackage();
    hide();
    end();
}

void UpdateWindow::end()
{
    // m_closing makes end() run once and lets the close() below pass through closeEvent.
    if (m_closing) return;
    m_closing = true;
    m_stage = Stage::Ended;
    m_timer->stop();
    close();
    emit ended();
}

void UpdateWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // A user close is refused and treated as a cancel request; the window closes only through
    // end().
    event->ignore();
    cancelRequested();
}

} // namespace ostrel::updater
