// The hand-over from the work-bench to the updater: the automatic update check, accepted, records
// the program's version and starts `update` from the run folder; the updater, a process of its own,
// installs the signed package from the update server simulator and records the new version.
#include "../UpdaterTestSupport.h"
#include "HisSimulator.h"
#include "app/Fetch.h"
#include "app/Shell.h"
#include "app/UpdateFlow.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "ui/MessageBox.h"

#include <QTest>

using namespace ostrel;
using namespace ostrel::updater::testing;

class HandOverTest : public QObject {
    Q_OBJECT

private slots:
    void acceptedUpdateInstallsThePackage();
};

void HandOverTest::acceptedUpdateInstallsThePackage()
{
    TempDir run, temp, served;
    const KeyPair key;
    sim::HisSimulator server;
    server.setExtraFolder(served.path());
    QVERIFY(server.startOnFreeAddress());

    fs::copy_file(UPDATE_PROGRAM, run / "update");
    fs::permissions(run / "update", fs::perms::owner_all);
    setRunFolder(run.path());
    writeSetting(setting::UpdateServer, server.base());
    writeSetting(setting::UpdatePublicKey, key.publicHex());
    writeSetting(setting::InstalledVersion, "1.0");
    // The updater finds its temporary folder and its display through the environment it inherits.
    qputenv("TMPDIR", QByteArray::fromStdString(temp.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");

    makeZip(served / "p.zip", versioned({{"ostrel", "new main program", ZipEntry::File, 0755},
                                         {"after.sh", "#!/bin/sh\necho started > \"$(dirname \"$0\")/started.txt\"\n",
                                          ZipEntry::File, 0755}}));
    writeFile(served / "p.zip.sig", key.sign(readFile(served / "p.zip")));
    writeFile(served / "ver.txt", "新版[1.84]/n说明/n");
    writeFile(served / "updata.txt",
              "最新版=1.84/n本地版本=data.ini/n远程版本及介绍=" + server.base() +
                  "/tovk/ver.txt/n更新前需关闭=/n是否重启电脑=假/n更新后执行文件=after.sh/n立即更新=真/n下载地址=" +
                  server.base() + "/tovk/p.zip/n老版可用=真/n最新版介绍=修复/end");

    std::vector<int> ends;
    shell::setEndProgramHandler([&](int code) { ends.push_back(code); });
    ScriptedDialogs dialogs;
    dialogs.answer(MsgAnswer::Yes);
    QCOMPARE(checkForUpdateAutomatic(nullptr, defaultFetcher()), UpdateOutcome::Ended);
    QCOMPARE(dialogs.lastMessage().caption, QStringLiteral("更新信息"));
    QTRY_COMPARE_WITH_TIMEOUT(ends, std::vector<int>{0}, 5000);

    // The updater runs on its own: wait for its results.
    QTRY_VERIFY_WITH_TIMEOUT(fs::exists(run / "started.txt"), 60000);
    QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.84"));
    QCOMPARE(readFile(run / "ostrel"), std::string("new main program"));
    shell::setEndProgramHandler({});
}

QTEST_MAIN(HandOverTest)
#include "HandOverTest.moc"
