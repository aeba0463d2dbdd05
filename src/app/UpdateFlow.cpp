#include "app/UpdateFlow.h"

#include "app/Shell.h"
#include "app/UpdateCheck.h"
#include "app/Version.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/platform/Platform.h"
#include "ui/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace ostrel {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

void endOnUiThread()
{
    shell::onUiThread(qApp, [] { shell::endProgram(0); });
}

} // namespace

QString programPath()
{
    const QString p = QCoreApplication::applicationFilePath();
    return p.isEmpty() ? q(runPath("ostrel")) : p;
}

UpdateOutcome startUpdateCheck(QWidget* owner, const Fetcher& fetch)
{
    if (platform().probe(installSetting(install::ProbeHost), 3000) > 0) return checkForUpdateAutomatic(owner, fetch);
    const MsgAnswer a = messageBox(
        owner,
        QString::fromUtf8("当前网络无法连接到软件更新服务器，请核实网络情况！\r\n如果还有其他问题，请加官方QQ群3180642咨询！\r\n是否放弃当前更新检查，直接进入系统？"),
        QString::fromUtf8("提示"), MsgButtons::YesNo, MsgIcon::Error);
    if (a == MsgAnswer::Yes) return UpdateOutcome::LetIn;
    endOnUiThread();
    return UpdateOutcome::Ended;
}

UpdateOutcome checkForUpdateAutomatic(QWidget* owner, const Fetcher& fetch)
{
    const Manifest m = readManifest(fetchServerText(fetch, serverAddress("/tovk/updata.txt")));
    if (!isNewer(m.latestVersion)) return UpdateOutcome::LetIn;
    const MsgAnswer a = messageBox(owner, q(updateQuestion(m)), QString::fromUtf8("更新信息"), MsgButtons::YesNo);
    if (a == MsgAnswer::Yes) {
        writeSetting("软件配置", "软件版本", kProgramVersion);
        // The updater beside the program, not whatever the working directory holds.
        platform().startProgram(runPath("update"), {}, runFolder());
        endOnUiThread();
        return UpdateOutcome::Ended;
    }
    if (isOn(m.oldVersionUsable)) return UpdateOutcome::LetIn;
    messageBox(owner, QString::fromUtf8("本次更新为强制更新，不更新将无法使用！"), QString::fromUtf8("警告"),
               MsgButtons::Ok, MsgIcon::Error);
    endOnUiThread();
    return UpdateOutcome::Ended;
}

void checkForUpdateManual(QWidget* owner, const Fetcher& fetch)
{
    const Manifest m = readManifest(fetchServerText(fetch, serverAddress("/tovk/updata.txt")));
    if (!isNewer(m.latestVersion))
        messageBox(owner, QString::fromUtf8("您当前已经是最新版！"), QString::fromUtf8("提示"));
    else
        messageBox(owner, q(manualUpdateInfo(m)), QString::fromUtf8("新版信息"));
}

void restartProgram()
{
    const QString program = programPath();
    if (!QFileInfo::exists(program)) return;
    const QString scriptPath = q(runPath("Restart.sh"));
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
