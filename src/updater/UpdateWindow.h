#pragma once
// The window "自动更新": shows the description, downloads the package with a progress display,
// verifies and unpacks it, records the new version and finishes as the manifest asks.
#include "updater/HttpClient.h"
#include "updater/PackageUnpacker.h"
#include "updater/UpdateCheck.h"

#include <QPointer>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

class QTimer;

namespace Ui {
class UpdateWindow;
}

namespace ostrel {
class Platform;
}

namespace ostrel::updater {

// The unpack component ("ZIP压缩1"): checks the signature and unpacks on a thread of its own,
// reporting percentages and failures back on the UI thread.
class ZipComponent : public QObject {
    Q_OBJECT
public:
    explicit ZipComponent(QObject* parent);
    ~ZipComponent() override;
    // Fetches the signature from `signatureUrl`, checks `request.archive` against `publicKeyHex`,
    // then installs it (all or nothing, the version recorded with it).
    void start(const InstallRequest& request, const std::string& signatureUrl, const std::string& publicKeyHex,
               HttpTimeouts timeouts);
    // Stops a fetch or unpack in progress and waits for the thread; a swap under way still ends.
    void stop();
    // The new files and the version are in place.
    bool installed() const { return m_installed.load(); }

signals:
    void progress(int percent);
    void failed(const QString& reason);

private:
    std::thread m_thread;
    net::CancelToken m_cancel;
    std::atomic<bool> m_installed{false};
};

class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    enum class Stage { Idle, Downloading, Unpacking, Finishing, Failed, Ended };

    UpdateWindow(UpdatePlan plan, Platform& platform, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    // Shows the window, fills the description and starts the download.
    void start();
    Stage stage() const { return m_stage; }
    std::string packageFile() const;
    // Tests use shorter stall limits.
    void setTimeouts(HttpTimeouts timeouts) { m_timeouts = timeouts; }

signals:
    // The updater is done (finished, cancelled or failed and closed).
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void tick();
    void cancelRequested();
    void cancelInstall();
    void downloadFinished();
    void downloadFailed(const QString& reason);
    void unpackProgress(int percent);
    void unpackFailed(const QString& reason);
    void finish();
    void end();
    bool deletePackage();
    void setStatus(const QString& text);

    std::unique_ptr<Ui::UpdateWindow> m_ui;
    UpdatePlan m_plan;
    Platform& m_platform;
    QTimer* m_timer = nullptr;
    ZipComponent* m_zip = nullptr;
    Download m_download;
    HttpTimeouts m_timeouts;
    Stage m_stage = Stage::Idle;
    bool m_closing = false;
};

} // namespace ostrel::updater
