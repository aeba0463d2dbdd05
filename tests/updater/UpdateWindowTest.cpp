// The window "自动更新" against a loopback server: download display, verified unpack, version
// record, finishing rules, cancel and failure handling.
#include "HisSimulator.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"
#include "ui/MessageBox.h"
#include "updater/HttpClient.h"
#include "updater/UpdateCheck.h"
#include "updater/UpdateWindow.h"
#include "UpdaterTestSupport.h"
#include "AccessibilityWalk.h"

#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <optional>

using namespace ostrel;
using namespace ostrel::updater;
using namespace ostrel::updater::testing;

namespace {

// One update scenario: a run folder with data.ini, a temporary folder, the update server
// (the simulator, serving the test's files under /tovk/) and a server of half-sent answers.
struct Scenario {
    // Each folder is removed with its contents when the scenario ends; `served` is the folder the
    // simulator publishes under /tovk/, so files written there by publish() become downloadable.
    TempDir run, temp, served;
    // A fresh libsodium key pair per scenario: its public half goes into the settings, and
    // publish() signs packages with its secret half, so only packages from this scenario verify.
    KeyPair key;
    // Its temporary folder is pointed at `temp`, which is where the tests look for the downloaded
    // file update.temp.
    UpdaterPlatform platform;
    sim::HisSimulator sim;
    // Held in an optional so it is built in the constructor body, after the simulator has started
    // on its own free port.
    std::optional<PackageServer> server;

    // The installed version 1.83 is below the 1.84 that publish() announces, which is what lets
    // check() return a plan.
    Scenario()
    {
        platform.temporaryFolderAnswer = temp.path();
        setRunFolder(run.path());
        writeSetting(setting::UpdatePublicKey, key.publicHex());
        writeSetting(setting::InstalledVersion, "1.83");
        writeFile(run / "bin/ostrel", "old program");
        sim.setExtraFolder(served.path());
        // A throw here aborts the test before any window exists; the members already built, the
        // temporary folders among them, are still destroyed and removed.
        if (!sim.startOnFreeAddress()) throw std::runtime_error("simulator did not start");
        server.emplace(served.path());
    }
    // /tovk/ paths on the update server; /hold/ and /cut/ on the server of half-sent answers.
    std::string url(const std::string& path) const
    {
        // Only /tovk/ goes to the simulator: url("/tovk/p.zip") gives sim.base() + "/tovk/p.zip",
        // while /hold/, /cut/, /moved/ and /stall/ all go to the PackageServer.
        return (StartsWith(path, "/tovk/") ? sim.base() : server->base()) + path;
    }

    // Serves the manifest, the description page, the package and (unless `signature` is empty) its
    // signature; `signature` "good" signs with the installed key.
    void publish(const std::vector<ZipEntry>& entries, const std::string& signature = "good",
                 const std::string& extraManifest = "")
    {
        // versioned() appends update-version.txt holding 1.84, matching the version the manifest
        // announces.
        makeZip(served / "p.zip", versioned(entries));
        const std::string package = readFile(served / "p.zip");
        // "good" signs the exact bytes just read back; any other non-empty text is written as the
        // raw signature; an empty one writes no .sig file at all.
        if (signature == "good") writeFile(served / "p.zip.sig", key.sign(package));
        else if (!signature.empty()) writeFile(served / "p.zip.sig", signature);
        // "/n" stands for a line break in these texts, as the description shown in the window
        // (checked in installsASignedPackage) has real newlines where this has /n.
        writeFile(served / "ver.txt", "版本[1.84]/n修复了打印问题/n");
        // The first occurrence of a key counts, so `extraManifest` overrides the values after it.
        writeFile(served / "updata.txt", "最新版=1.84/n" + extraManifest + "本地版本=data.ini/n远程版本及介绍=" +
                                             url("/tovk/ver.txt") + "/n更新前需关闭=/n是否重启电脑=假/n更新后执行文件=/n"
                                             "立即更新=真/n下载地址=" + url("/tovk/p.zip") + "/n");
    }

    // Returns an empty optional when no plan comes out; every test checks it before dereferencing,
    // since using an empty optional is undefined.
    std::optional<UpdatePlan> check()
    {
        return prepareUpdate(run.path(), url("/tovk/updata.txt"), [](const std::string& u) { return httpGet(u); },
                             platform);
    }
};

// Looks the label up by object name, so renaming it in the window breaks every status check here.
QLabel* statusOf(QWidget* w) { return w->findChild<QLabel*>(QStringLiteral("标签2")); }
QString status(QWidget* w) { return statusOf(w)->text(); }

// Runs the event loop until `done` or the deadline, collecting each distinct status text seen.
template <class Pred> QStringList watchStatus(QWidget* w, Pred done, int ms = 20000)
{
    // Records only changes of text, so a status that appears and disappears between two polls can
    // be missed; callers therefore use contains() for intermediate texts.
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (seen.isEmpty() || seen.back() != status(w)) seen << status(w);
        QTest::qWait(5);
    }
    // A last sample after the loop makes sure the final text is recorded even when `done` was
    // already true before the first poll, in which case `seen` holds exactly one entry.
    if (seen.isEmpty() || seen.back() != status(w)) seen << status(w);
    return seen;
}

} // namespace

// Each `_data` slot supplies the rows QtTest feeds to the slot of the same name without the
// suffix.
class UpdateWindowTest : public QObject {
    Q_OBJECT

private slots:
    void installsASignedPackage();
    void finishingRules_data();
    void finishingRules();
    void refusedPackageChangesNothing_data();
    void refusedPackageChangesNothing();
    void failedDownloadIsReported_data();
    void failedDownloadIsReported();
    void cancelBeforeTheFirstByteClosesAtOnce();
    void cancelDuringTheDownloadAsksFirst();
    void signatureFetch_data();
    void signatureFetch();
    void cancelWhileTheSignatureIsFetched();
};

void UpdateWindowTest::installsASignedPackage()
{
    Scenario s;
    s.publish({{"bin/ostrel", "new program", ZipEntry::File, 0755}, {"mydata/新.txt", std::string(100000, 'n')}});
    // A stale package file that is a link: writing through it would overwrite the victim.
    writeFile(s.temp / "victim", "victim");
    // update.temp starts as a link to `victim`; the checks below require the victim unchanged and
    // the link gone after the download.
    fs::create_symlink(s.temp / "victim", s.temp / "update.temp");

    const auto plan = s.check();
    QVERIFY(plan);
    // Created before the window, it collects every message the window shows and replays answers
    // queued with answer().
    ScriptedDialogs dialogs;
    UpdateWindow window(*plan, s.platform);
    // Counts emissions of `ended`; each test requires exactly one, so a second emission would fail
    // them.
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    QVERIFY(window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("自动更新"));
    QCOMPARE(window.size(), QSize(380, 250));
    QCOMPARE(window.findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))->toPlainText(),
             QStringLiteral("版本[1.84]\n修复了打印问题\n"));

    // Waits at most the default 20 seconds for the window to end.
    const QStringList seen = watchStatus(&window, [&] { return !ended.isEmpty(); });
    QCOMPARE(ended.size(), 1);
    QVERIFY2(seen.contains(QStringLiteral("文件下载完毕，即将执行解压缩任务！")), qPrintable(seen.join('|')));
    QCOMPARE(seen.back(), QStringLiteral("正在解压...100%"));
    QCOMPARE(window.findChild<QProgressBar*>(QStringLiteral("进度条1"))->value(), 100);

    QCOMPARE(readFile(s.run / "bin/ostrel"), std::string("new program"));
    QCOMPARE(readFile(s.run / "mydata/新.txt"), std::string(100000, 'n'));
    QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.84"));
    QCOMPARE(readFile(s.temp / "victim"), std::string("victim"));
    QVERIFY(!fs::exists(s.temp / "update.temp"));
    QVERIFY(!window.isVisible());

    // The manifest names no program to start and declines a restart, so the completion message is
    // the only dialog and the platform sees no actions.
    QCOMPARE(int(dialogs.messages().size()), 1);
    const ShownMessage done = dialogs.lastMessage();
    QCOMPARE(done.text, QStringLiteral("更新完毕！"));
    QCOMPARE(done.caption, QString());
    QCOMPARE(done.icon, MsgIcon::Information);
    QVERIFY(s.platform.actions().empty());
}

void UpdateWindowTest::finishingRules_data()
{
    QTest::addColumn<QString>("manifestTail");
    QTest::addColumn<int>("restartAnswer");   // -1: no question expected
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("message");

    // An empty `message` means no message is expected; the restart rows expect only the question,
    // whatever the answer.
    QTest::newRow("restart declined") << "是否重启电脑=真/n" << int(MsgAnswer::No) << QStringList{} << "";
    QTest::newRow("restart accepted") << "是否重启电脑=真/n" << int(MsgAnswer::Yes) << QStringList{"restartComputer"} << "";
    // The program path arrives absolute under the run folder; "RUN" stands for that folder after
    // the replacement in finishingRules.
    QTest::newRow("program after update") << "更新后执行文件=bin/ostrel/n" << -1 << QStringList{"startProgram RUN/bin/ostrel"}
                                          << "";
    // A program outside the run folder is not started; the window falls back to the plain
    // completion message.
    QTest::newRow("program outside the run folder") << "更新后执行文件=../evil.sh/n" << -1 << QStringList{}
                                                    << "更新完毕！";
}

void UpdateWindowTest::finishingRules()
{
    QFETCH(QString, manifestTail);
    QFETCH(int, restartAnswer);
    QFETCH(QStringList, calls);
    QFETCH(QString, message);

    Scenario s;
    // The tail goes before the default manifest values, so it overrides them: "是否重启电脑=真" wins over
    // the later "假".
    s.publish({{"bin/ostrel", "new program"}}, "good", manifestTail.toStdString());
    const auto plan = s.check();
    QVERIFY(plan);
    ScriptedDialogs dialogs;
    // An answer is queued only when the question is expected, so an unexpected question would find
    // no scripted answer.
    if (restartAnswer >= 0) dialogs.answer(MsgAnswer(restartAnswer));
    UpdateWindow window(*plan, s.platform);
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);

    QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.84"));
    QCOMPARE(readFile(s.run / "bin/ostrel"), std::string("new program"));
    QStringList made;
    // Replacing the run folder with "RUN" makes the rows independent of the random folder name:
    // "/tmp/ostrel-upd-abc123/bin/ostrel" becomes "RUN/bin/ostrel".
    for (const auto& call : s.platform.actions()) made << QString::fromStdString(call).replace(QString::fromStdString(s.run.path()), "RUN");
    QCOMPARE(made, calls);
    const auto shown = dialogs.messages();
    if (restartAnswer >= 0) {
        QCOMPARE(int(shown.size()), 1);
        QCOMPARE(shown[0].text, QStringLiteral("为了保证更新顺利进行，需要重启电脑后才能完成最后的更新，是否立即重启？"));
        QCOMPARE(shown[0].buttons, MsgButtons::YesNo);
        QCOMPARE(shown[0].icon, MsgIcon::Question);
        QCOMPARE(shown[0].caption, QString());
        // The downloaded file is already removed by the time the restart question is asked.
        QVERIFY(!fs::exists(s.temp / "update.temp"));
    } else if (message.isEmpty()) {
        QCOMPARE(int(shown.size()), 0);
    } else {
        QCOMPARE(int(shown.size()), 1);
        QCOMPARE(shown[0].text, message);
    }
}

void UpdateWindowTest::refusedPackageChangesNothing_data()
{
    QTest::addColumn<QString>("signature");
    QTest::addColumn<bool>("climbing");
    QTest::addColumn<bool>("keyInstalled");
    QTest::addColumn<QString>("expected");

    // "other" signs with a throwaway key, "" serves no signature, `keyInstalled` false blanks the
    // public key, and `climbing` adds an entry that leaves the run folder.
    QTest::newRow("signed by another key") << "other" << false << true << "更新包签名校验失败，更新已停止！";
    QTest::newRow("signature missing") << "" << false << true << "未获取到更新包签名，更新已停止！";
    QTest::newRow("no public key installed") << "good" << false << false << "未配置更新公钥，无法校验更新包，更新已停止！";
    QTest::newRow("entry climbs out") << "good" << true << true << "解压失败：更新包含有越出程序目录的文件：../escaped.txt，更新已停止！";
}

void UpdateWindowTest::refusedPackageChangesNothing()
{
    QFETCH(QString, signature);
    QFETCH(bool, climbing);
    QFETCH(bool, keyInstalled);
    QFETCH(QString, expected);

    Scenario s;
    std::vector<ZipEntry> entries{{"bin/ostrel", "new program"}};
    if (climbing) entries.push_back({"../escaped.txt", "bad"});
    std::string sig = signature.toStdString();
    if (sig == "other") {
        makeZip(s.served / "p.zip", versioned(entries));
        // The zip is built once just to sign it with a throwaway key; publish() then rebuilds it
        // and serves it with that foreign signature.
        sig = KeyPair().sign(readFile(s.served / "p.zip"));
    }
    s.publish(entries, sig);
    // Blanked after publish() so the package is still signed with the scenario key; only the
    // window lacks a key to check it with.
    if (!keyInstalled) writeSetting(setting::UpdatePublicKey, "");
    // Taken before check() so anything the check or the window writes into the run folder, logs
    // apart, shows up in the comparison.
    const auto before = snapshot(s.run.path());
    const auto plan = s.check();
    QVERIFY(plan);

    ScriptedDialogs dialogs;
    UpdateWindow window(*plan, s.platform);
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    QTRY_COMPARE_WITH_TIMEOUT(window.stage(), UpdateWindow::Stage::Failed, 20000);
    QCOMPARE(status(&window), expected);
    // A long message wraps inside the label, which tells assistive technology its current words.
    QLabel* label = statusOf(&window);
    QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), expected);
    // Every label of the window speaks what it shows and every control carries its words.
    QCOMPARE(test::accessibilityFaults(&window).join('\n'), QString());
    QVERIFY(label->wordWrap());
    // heightForWidth at the current width not exceeding the height means the wrapped message fits
    // the label.
    QVERIFY(label->heightForWidth(label->width()) <= label->height());
    QCOMPARE(snapshot(s.run.path()), before);
    // This path is the parent of the run folder, the place the climbing entry would land.
    QVERIFY(!fs::exists(s.run.path() + "/../escaped.txt"));
    QVERIFY(!fs::exists(s.temp / "update.temp"));

    // The window now closes at once, without a question.
    window.close();
    // After a failure, closing emits `ended` at once and asks nothing.
    QCOMPARE(ended.size(), 1);
    QCOMPARE(int(dialogs.messages().size()), 0);
}

void UpdateWindowTest::failedDownloadIsReported_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("expected");
    // `fault` is applied to /tovk/p.zip only, so it takes effect just in the rows whose path is
    // that file.
    const int none = int(sim::Fault::None);
    QTest::newRow("not found") << "/tovk/missing.zip" << none << "更新包下载失败（服务器返回错误 404），请关闭窗口稍后重试！";
    QTest::newRow("server error") << "/tovk/p.zip" << int(sim::Fault::ErrorStatus)
                                  << "更新包下载失败（服务器返回错误 500），请关闭窗口稍后重试！";
    QTest::newRow("no answer") << "/tovk/p.zip" << int(sim::Fault::DropConnection)
                               << "更新包下载失败（连接中断），请关闭窗口稍后重试！";
    QTest::newRow("connection lost") << "/cut/100000" << none << "更新包下载失败（连接中断），请关闭窗口稍后重试！";
    QTest::newRow("stalled") << "/hold/100000" << none << "更新包下载失败（连接超时），请关闭窗口稍后重试！";
}

void UpdateWindowTest::failedDownloadIsReported()
{
    QFETCH(QString, path);
    QFETCH(int, fault);
    QFETCH(QString, expected);
    Scenario s;
    s.publish({{"bin/ostrel", "new program"}});
    auto plan = s.check();
    QVERIFY(plan);
    // The plan's package address is replaced after the check, so the manifest still names
    // /tovk/p.zip while the window downloads from `path`.
    plan->packageUrl = s.url(path.toStdString());
    s.sim.setFault(sim::Fault(fault), "/tovk/p.zip");

    ScriptedDialogs dialogs;
    UpdateWindow window(*plan, s.platform);
    // These limits let the stalled row reach its timeout message well within the 20-second wait.
    window.setTimeouts({5, 1});
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    QTRY_COMPARE_WITH_TIMEOUT(status(&window), expected, 20000);
    QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.83"));
    QVERIFY(!fs::exists(s.temp / "update.temp"));
    // After a failed download the button ends the window without a question.
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    QCOMPARE(ended.size(), 1);
    QCOMPARE(int(dialogs.messages().size()), 0);
}

void UpdateWindowTest::cancelBeforeTheFirstByteClosesAtOnce()
{
    Scenario s;
    s.publish({{"bin/ostrel", "new program"}});
    auto plan = s.check();
    QVERIFY(plan);
    // Clearing the log drops the manifest and page requests made by check(), so the wait below
    // counts only the package request.
    s.sim.clearLog();
    s.sim.setLatency(60000);   // the package request gets no answer while the test runs

    ScriptedDialogs dialogs;
    UpdateWindow window(*plan, s.platform);
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    // Once the request has reached the server, the window is downloading but no byte has arrived
    // yet.
    QVERIFY(s.sim.waitForRequests(1, 10000));
    QCOMPARE(window.stage(), UpdateWindow::Stage::Downloading);
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    QCOMPARE(ended.size(), 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(int(dialogs.messages().size()), 0);
    QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.83"));
}

void UpdateWindowTest::cancelDuringTheDownloadAsksFirst()
{
    Scenario s;
    s.publish({{"bin/ostrel", "new program"}});
    auto plan = s.check();
    QVERIFY(plan);
    plan->packageUrl = s.url("/hold/2097152");   // 2 MB, the second half held back

    ScriptedDialogs dialogs;
    UpdateWindow window(*plan, s.platform);
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    // /hold/2097152 announces 2097152 bytes and sends 1048576 of them, hence 1MB of 2MB and 50%.
    QTRY_COMPARE_WITH_TIMEOUT(status(&window), QStringLiteral("正在下载:1MB/2MB  进度:50%"), 20000);
    QCOMPARE(window.findChild<QProgressBar*>(QStringLiteral("进度条1"))->value(), 50);
    QVERIFY(fs::exists(s.temp / "update.temp"));

    // Answering No to the question leaves the download running and the window open.
    dialogs.answer(MsgAnswer::No);
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    QCOMPARE(int(dialogs.messages().size()), 1);
    const ShownMessage asked = dialogs.lastMessage();
    QCOMPARE(asked.text, QStringLiteral("是否取消结束更新？"));
    QCOMPARE(asked.buttons, MsgButtons::YesNo);
    QCOMPARE(asked.icon, MsgIcon::Warning);
    QCOMPARE(asked.caption, QString());
    QCOMPARE(window.stage(), UpdateWindow::Stage::Downloading);
    QVERIFY(window.isVisible());

    dialogs.answer(MsgAnswer::Yes);
    window.close();   // closing the window runs the same routine
    QCOMPARE(int(dialogs.messages().size()), 2);
    QVERIFY(!window.isVisible());
    QVERIFY(!fs::exists(s.temp / "update.temp"));
    // `ended` may be emitted after close() returns, hence the waiting comparison.
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 5000);
    QCOMPARE(readSetting(setting::InstalledVersion), std::string("1.83"));
}

void UpdateWindowTest::signatureFetch_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    // The package and its signature both arrive through a redirect.
    QTest::newRow("redirected") << "/moved/p.zip" << "正在解压...100%";
    // A signature that never comes ends the update after the time limit.
    QTest::newRow("never answered") << "/stall/p.zip" << "未获取到更新包签名，更新已停止！";
}

void UpdateWindowTest::signatureFetch()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    Scenario s;
    s.publish({{"bin/ostrel", "new program"}});
    auto plan = s.check();
    QVERIFY(plan);
    plan->packageUrl = s.url(path.toStdString());
    const auto before = snapshot(s.run.path());

    ScriptedDialogs dialogs;
    UpdateWindow window(*plan, s.platform);
    // smallTotalSeconds is lowered to 2 so the never-answered signature ends the update well
    // inside the 20-second wait.
    HttpTimeouts timeouts{5, 1};
    timeouts.smallTotalSeconds = 2;
    window.setTimeouts(timeouts);
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    // A success ends the window and a failure leaves it in Failed, so either condition stops the
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(window.stage() == UpdateWindow::Stage::Failed || !ended.isEmpty(), 20000);
    QCOMPARE(status(&window), expected);
    // Only the redirected row ends in the unpack 100% text, which marks an installation.
    const bool installed = expected.endsWith(QStringLiteral("100%"));
    QCOMPARE(readSetting(setting::InstalledVersion), std::string(installed ? "1.84" : "1.83"));
    if (installed) QCOMPARE(readFile(s.run / "bin/ostrel"), std::string("new program"));
    else QCOMPARE(snapshot(s.run.path()), before);
}

void UpdateWindowTest::cancelWhileTheSignatureIsFetched()
{
    Scenario s;
    s.publish({{"bin/ostrel", "new program"}});
    auto plan = s.check();
    QVERIFY(plan);
    // /stall/ serves the package normally but holds the .sig request until the server shuts down.
    plan->packageUrl = s.url("/stall/p.zip");
    const auto before = snapshot(s.run.path());

    ScriptedDialogs dialogs;
    UpdateWindow window(*plan, s.platform);
    QSignalSpy ended(&window, &UpdateWindow::ended);
    window.start();
    // A held signature request means the download is finished, which is why the stage must already
    // be Unpacking.
    QTRY_VERIFY_WITH_TIMEOUT(s.server->stalled() > 0, 20000);
    QCOMPARE(window.stage(), UpdateWindow::Stage::Unpacking);
    // Yes confirms the cancel question, so the click ends the window.
    dialogs.answer(MsgAnswer::Yes);
    window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
    QCOMPARE(dialogs.lastMessage().text, QStringLiteral("是否取消结束更新？"));
    QCOMPARE(ended.size(), 1);
    QVERIFY(!window.isVisible());
    QVERIFY(!fs::exists(s.temp / "update.temp"));
    QCOMPARE(snapshot(s.run.path()), before);
}

// QTEST_MAIN builds the application and runs the private slots; the .moc include is needed because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(UpdateWindowTest)
#include "UpdateWindowTest.moc"
