/*
 * Runs the update check in two steps. readUpdateFacts gathers the probe result and the manifest,
 * and may run off the UI thread. decideUpdate then shows the boxes and either lets the user in or
 * starts the updater and ends the program. The manual check wraps the read in a ManualUpdateCheck
 * job that is a child of the asking window, and it only informs. restartProgram writes a shell
 * script into the run folder, launches it and ends this process, so the script can start a fresh
 * one.
 */
#include "app/UpdateFlow.h"

#include "app/Shell.h"
#include "app/UpdateCheck.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/Version.h"
#include "core/platform/Platform.h"
#include "ui/Background.h"
#include "ui/MessageBox.h"
#include "ui/Text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ostrel {
namespace {

void endOnUiThread()
{
    // Ending is posted to qApp's thread because decideUpdate can be reached from a worker; the
    // caller still gets Ended back at once.
    shell::onUiThread(qApp, [] { shell::endProgram(0); });
}

} // namespace

QString programPath()
{
    const QString p = QCoreApplication::applicationFilePath();
    return p.isEmpty() ? q(runPath("ostrel")) : p;
}

UpdateFacts readUpdateFacts(const Fetcher& fetch, bool probe)
{
    UpdateFacts facts;
    // reachable starts true, so without a probe the manifest is always fetched.
    if (probe) facts.reachable = platform().probe(installSetting(setting::ProbeHost), 3000) > 0;
    if (facts.reachable) facts.manifest = readManifest(fetchServerText(fetch, serverAddress("/tovk/updata.txt")));
    return facts;
}

UpdateOutcome decideUpdate(QWidget* owner, const UpdateFacts& facts)
{
    if (!facts.reachable) {
        const MsgAnswer a = messageBox(
            owner,
            q("当前网络无法连接到软件更新服务器，请核实网络情况！\r\n如果还有其他问题，请加官方QQ群3180642咨询！\r\n是否放弃当前更新检查，直接进入系统？"),
            q("提示"), MsgButtons::YesNo, MsgIcon::Error);
        if (a == MsgAnswer::Yes) return UpdateOutcome::LetIn;
        endOnUiThread();
        return UpdateOutcome::Ended;
    }
    const Manifest& m = facts.manifest;
    if (!isNewer(m.latestVersion)) return UpdateOutcome::LetIn;
    const MsgAnswer a = messageBox(owner, q(updateQuestion(m)), q("更新信息"), MsgButtons::YesNo);
    if (a == MsgAnswer::Yes) {
        // Stores the running version under InstalledVersion in data.ini before handing over to the
        // updater.
        SettingsFile(runPath("data.ini")).write(setting::InstalledVersion, kProgramVersion);
        // The updater beside the program, not whatever the working directory holds.
        platform().startProgram(runPath("update"), {}, runFolder());
        endOnUiThread();
        return UpdateOutcome::Ended;
    }
    // Declining is allowed only when the manifest marks the old version usable; otherwise the user
    // is warned and the program ends.
    if (isOn(m.oldVersionUsable)) return UpdateOutcome::LetIn;
    messageBox(owner, q("本次更新为强制更新，不更新将无法使用！"), q("警告"), MsgButtons::Ok, MsgIcon::Error);
    endOnUiThread();
    return UpdateOutcome::Ended;
}

UpdateOutcome startUpdateCheck(QWidget* owner, const Fetcher& fetch)
{
    return decideUpdate(owner, readUpdateFacts(fetch, true));
}

UpdateOutcome checkForUpdateAutomatic(QWidget* owner, const Fetcher& fetch)
{
    return decideUpdate(owner, readUpdateFacts(fetch, false));
}

void showManualUpdate(QWidget* owner, const Manifest& m)
{
    if (!isNewer(m.latestVersion))
        messageBox(owner, q("您当前已经是最新版！"), q("提示"));
    else
        messageBox(owner, q(manualUpdateInfo(m)), q("新版信息"));
}

namespace {

// The manual check's job, a child of the window that asked (or on its own without one).
class ManualUpdateCheck : public QObject {
public:
    explicit ManualUpdateCheck(QWidget* owner) : QObject(owner), m_owner(owner) {}

    void start(const Fetcher& fetch)
    {
        if (m_owner) m_owner->setCursor(Qt::BusyCursor);
        m_job.run([fetch](std::stop_token) { return readUpdateFacts(fetch, false).manifest; },
                  [this](Manifest manifest) {
                      if (m_owner) m_owner->unsetCursor();
                      showManualUpdate(m_owner, manifest);
                      // Without an owner nothing else deletes this job, so it removes itself once
                      // the box has been shown.
                      if (!m_owner) deleteLater();
                  });
    }

private:
    QWidget* m_owner;
    Background m_job{this};
};

} // namespace

void checkForUpdateManual(QWidget* owner, const Fetcher& fetch)
{
    // A window keeps at most one check as a direct child: a repeat call restarts that one instead
    // of adding another.
    auto* check = owner ? owner->findChild<ManualUpdateCheck*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!check) check = new ManualUpdateCheck(owner);
    check->start(fetch);
}

void restartProgram()
{
    const QString program = programPath();
    if (!QFileInfo::exists(program)) return;
    const QString scriptPath = q(runPath("Restart.sh"));
    // QSaveFile writes to a temporary file, and only commit puts it in place, so a failed write
    // leaves no half-written script. Each failure returns with this program still running.
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly)) return;
    const std::string script = restartScript(program.toStdString(), 2);
    file.write(script.data(), qint64(script.size()));
    if (!file.commit()) return;
    QFile::setPermissions(scriptPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform().startProgram("/bin/sh", {scriptPath.toStdString()}, runFolder());
    shell::endProgram(0);
}

} // namespace ostrel
