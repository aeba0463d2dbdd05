/*
 * Tests the updater's package path. It covers checking a package's signature against a public key,
 * installing the package into a run folder, failing without changing that folder, recovering from
 * a kill during the final file swap, and downloading a package over HTTP. The Install fixture
 * builds a fresh run folder with version 1.83 recorded in data.ini. Each install is judged by
 * comparing a snapshot of the whole base folder taken before with one taken after. Most tests walk
 * a table of cases under SCOPED_TRACE, so a failure names its case.
 */
#include "core/FileSwap.h"
#include "core/Gbk.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "updater/HttpClient.h"
#include "updater/PackageSignature.h"
#include "updater/PackageUnpacker.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <future>

using namespace ostrel;
using namespace ostrel::updater;
using namespace ostrel::updater::testing;

TEST(PackageSignature, VerifiesAgainstTheInstalledKey)
{
    TempDir dir;
    const KeyPair key, otherKey;
    const std::string package = dir / "p.zip";
    writeFile(package, "package bytes");
    const std::string good = key.sign("package bytes");
    // Room for the hex form of a signature: two characters per byte, plus the terminating zero
    // that sodium_bin2hex writes.
    char hexSig[crypto_sign_BYTES * 2 + 1];
    sodium_bin2hex(hexSig, sizeof hexSig, reinterpret_cast<const unsigned char*>(good.data()), good.size());
    std::string flipped = good;
    // Flipping one bit of byte 10 keeps the signature's length, so only the check itself can
    // reject it.
    flipped[10] ^= 1;

    struct Case { const char* what; std::string signature, keyHex; SignatureCheck expect; };
    // Both the raw bytes and their hex text with a trailing line end must verify. An empty
    // signature and an empty key each get their own result, distinct from a failed check. A key
    // two hex characters short counts as BadKey.
    const Case cases[] = {
        {"raw signature", good, key.publicHex(), SignatureCheck::Valid},
        {"hex signature with a line end", std::string(hexSig) + "\n", key.publicHex(), SignatureCheck::Valid},
        {"another key's signature", otherKey.sign("package bytes"), key.publicHex(), SignatureCheck::BadSignature},
        {"altered signature", flipped, key.publicHex(), SignatureCheck::BadSignature},
        {"signature of other bytes", key.sign("package bytez"), key.publicHex(), SignatureCheck::BadSignature},
        {"no signature", "", key.publicHex(), SignatureCheck::NoSignature},
        {"garbage signature", "<html>404</html>", key.publicHex(), SignatureCheck::BadSignature},
        {"no key", good, "", SignatureCheck::NoKey},
        {"short key", good, key.publicHex().substr(2), SignatureCheck::BadKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(verifyPackage(package, c.signature, c.keyHex), c.expect);
    }
    // A package that cannot be read gives Unreadable even with a good signature and key.
    EXPECT_EQ(verifyPackage(dir / "missing.zip", good, key.publicHex()), SignatureCheck::Unreadable);
}

namespace {

// A run folder with an installed version 1.83 and a few old files, and a place for packages.
struct Install {
    // dir holds the packages, and base holds the run folder and a sibling folder outside it. run
    // and outside are built from base, so base must stay declared before them.
    TempDir dir, base;
    std::string run = base / "run";
    std::string outside = base / "outside";

    Install()
    {
        fs::create_directories(run);
        fs::create_directories(outside);
        // This is the installed version that install() passes on and that version() reads back.
        ostrel::SettingsFile(run + "/data.ini").write(setting::InstalledVersion, "1.83");
        // A second setting that an install must carry over unchanged, checked after the install
        // below.
        ostrel::SettingsFile(run + "/data.ini").write(setting::HospitalName, "卫生院");
        writeFile(run + "/ostrel", "old program");
        // Gives the old program a mode that a replacing entry without Unix attributes must
        // inherit.
        fs::permissions(run + "/ostrel", fs::perms(0755));
        writeFile(run + "/a.txt", "old a");
        writeFile(run + "/b.txt", "old b");
    }
    std::string package(const std::vector<ZipEntry>& entries)
    {
        // Every call overwrites the same p.zip, so building a second package replaces the first.
        makeZip(dir / "p.zip", entries);
        return dir / "p.zip";
    }
    UnpackResult install(const std::string& archive, const InstallHooks* hooks = nullptr,
                         const std::function<void(int)>& progress = {}, const std::string& version = "1.84")
    {
        // Installs using the settings name data.ini, the announced version (1.84 unless given) and
        // 1.83 as the installed version. The hooks let a case limit writes or watch the swap.
        return installPackage({archive, run, "data.ini", version, "1.83"}, progress, nullptr, hooks);
    }
    std::string version() const { return ostrel::SettingsFile(run + "/data.ini").stored(setting::InstalledVersion); }
};

} // namespace

TEST(PackageInstall, InstallsEveryFileAndRecordsTheVersion)
{
    Install t;
    const std::string big(300000, 'b');
    // The name is stored as GBK bytes; the check below expects the file under its UTF-8 name
    // 说明.txt.
    const std::string gbkName = ostrel::gbk::fromUtf8("说明.txt");
    std::vector<int> seen;
    // versioned() adds the version record the installer requires; it is 1.84 unless given, as the
    // fault cases below show.
    const auto result = t.install(t.package(versioned({
                                      {"ostrel", "new program", ZipEntry::File, 0644, false, false, true},
                                      {"bin/tool", "tool", ZipEntry::File, 0750},
                                      {"mydata/新模板.doc", big},
                                      {gbkName, "named on a Chinese system", ZipEntry::File, 0644, false, true},
                                      {"data\\readme.txt", "backslash name"},
                                      {"logs/", "", ZipEntry::Folder},
                                  })),
                                  nullptr, [&](int p) { seen.push_back(p); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(readFile(t.run + "/ostrel"), "new program");
    // An entry without Unix attributes keeps the mode of the file it replaces.
    EXPECT_EQ(fs::status(t.run + "/ostrel").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(t.run + "/bin/tool").permissions(), fs::perms(0750));
    EXPECT_EQ(readFile(t.run + "/mydata/新模板.doc"), big);
    EXPECT_EQ(readFile(t.run + "/说明.txt"), "named on a Chinese system");
    // A backslash in an entry name is taken as a folder separator.
    EXPECT_EQ(readFile(t.run + "/data/readme.txt"), "backslash name");
    EXPECT_TRUE(fs::is_directory(t.run + "/logs"));
    // Files the package does not carry are left as they were.
    EXPECT_EQ(readFile(t.run + "/a.txt"), "old a");
    EXPECT_FALSE(fs::exists(t.run + "/update-version.txt"));
    EXPECT_EQ(t.version(), "1.84");
    EXPECT_EQ(ostrel::SettingsFile(t.run + "/data.ini").read(setting::HospitalName), "卫生院");
    // The work area is removed once the install has finished.
    EXPECT_FALSE(fs::exists(t.run + "/.update-work"));
    ASSERT_FALSE(seen.empty());
    // Progress only rises, and reaches 100 exactly once, as its last report.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 100), 1);
    EXPECT_EQ(seen.back(), 100);
}

// A package that brings its own data.ini (made from the shipped one, without a record-table key):
// the installation keeps its key, so the archive and drafts made under it still open; a key the
// package names itself stands.  The installed data.ini is its owner's only whatever the package's mode.
TEST(PackageInstall, ASettingsFileInThePackageKeepsTheRecordTablesKey)
{
    struct Case { const char* what; std::string shipped; std::string expected; };
    const Case cases[] = {
        {"package without a key", "[安装配置]\r\nHIS主机=10.0.0.1\r\n", "installation-key"},
        {"package with a key of its own", "[安装配置]\r\n病历表密码=package-key\r\n", "package-key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Install t;
        // The installation's own key is written before the package's data.ini arrives.
        ostrel::SettingsFile(t.run + "/data.ini").write(setting::RecordTablePassword, "installation-key");
        // The shipped text is converted to GBK bytes before it is packed.
        const auto result = t.install(t.package(versioned({{"data.ini", ostrel::gbk::fromUtf8(c.shipped), ZipEntry::File, 0644}})));
        ASSERT_TRUE(result.ok) << result.error;
        const ostrel::SettingsFile installed(t.run + "/data.ini");
        EXPECT_EQ(installed.read(setting::RecordTablePassword), c.expected);
        EXPECT_EQ(t.version(), "1.84");
        // Mode 0600 is expected, although the entry itself asks for 0644.
        EXPECT_EQ(fs::status(t.run + "/data.ini").permissions(), fs::perms(0600));
    }
}

TEST(PackageInstall, NothingIsWrittenOutsideTheRunFolder)
{
    struct Case { const char* what; std::vector<ZipEntry> entries; std::string error; };
    // Every case must be refused before anything is written. A case with an empty error text only
    // requires some error. The mode 010644 sets the FIFO type bits on the entry.
    const Case cases[] = {
        {"climbing entry", {{"ok.txt", "fine"}, {"../escaped.txt", "bad"}}, "更新包含有越出程序目录的文件：../escaped.txt"},
        {"climbing inside a path", {{"ok.txt", "fine"}, {"a/../../escaped.txt", "bad"}}, ""},
        {"absolute entry", {{"ok.txt", "fine"}, {"/tmp/escaped.txt", "bad"}}, ""},
        {"link to an absolute path", {{"ok.txt", "fine"}, {"out", "/tmp", ZipEntry::Link}}, "更新包含有链接文件：out"},
        // Links that earlier entries place, followed by later entries: y -> ., x -> y/.., then x/e/.
        {"folder through a chain of links",
         {{"y", ".", ZipEntry::Link}, {"x", "y/..", ZipEntry::Link}, {"x/e/", "", ZipEntry::Folder}}, ""},
        {"link below a link", {{"y", ".", ZipEntry::Link}, {"y/w", "..", ZipEntry::Link}}, ""},
        {"entry below an existing link that leaves", {{"leave/escaped.txt", "bad"}}, ""},
        {"a special file", {{"fifo", "", ZipEntry::File, 010644}}, "更新包含有特殊文件：fifo"},
        {"the work area's name", {{".update-work/new/ostrel", "bad"}}, ""},
        {"a line break in a name", {{"a\nb.txt", "bad"}}, "更新包含有无效的文件名"},
        {"a file where a folder is needed", {{"d", "file"}, {"d/e.txt", "below"}}, ""},
        {"a name twice", {{"ok.txt", "one"}, {"./ok.txt", "two"}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Install t;
        // A link inside the run folder that points outside it, for the case that writes below an
        // existing link.
        fs::create_symlink(t.outside, t.run + "/leave");
        // The snapshot covers base, so a stray write into outside or next to run is caught too.
        const auto before = snapshot(t.base.path());
        const auto result = t.install(t.package(versioned(c.entries)));
        EXPECT_FALSE(result.ok);
        if (!c.error.empty()) {
            EXPECT_EQ(result.error, c.error);
        }
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(snapshot(t.base.path()), before);
        // /tmp lies outside base, so it is checked directly.
        EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
    }
}

// Every fault before the swap leaves the run folder as it was: old files, old version, no work area.
TEST(PackageInstall, AFaultLeavesTheOldFolderWhole)
{
    // A package whose second entry is damaged: b.txt's stored bytes no longer match its checksum.
    Install damaged;
    const std::string damagedPackage = damaged.package(versioned(
        {{"a.txt", "new a"}, {"b.txt", std::string(5000, 'q'), ZipEntry::File, 0644, true}, {"c.txt", "new c"}}));
    // A run of 100 'q' bytes is found only if b.txt was stored uncompressed. Changing one byte in
    // its middle breaks the checksum without changing the archive's layout.
    std::string bytes = readFile(damagedPackage);
    const auto at = bytes.find(std::string(100, 'q'));
    ASSERT_NE(at, std::string::npos) << "stored uncompressed data expected";
    bytes[at + 50] = 'Q';
    writeFile(damagedPackage, bytes);

    // A budget of -1 means no write limit. A case with no entries installs the p.zip already lying
    // in its own folder.
    struct Case { const char* what; Install* t; std::vector<ZipEntry> entries; long long budget; std::string version; std::string error; };
    // Each case gets its own fixture, so a refused install is checked against a folder no other
    // case has touched.
    Install full, missing, other, lower, junk;
    // b.txt is 200000 bytes, above the 100000 budget of the disk-full case, so the limit is hit on
    // b.txt.
    const std::vector<ZipEntry> three{{"a.txt", "new a"}, {"b.txt", std::string(200000, 'n')}, {"c.txt", "new c"}};
    const Case cases[] = {
        {"damaged entry", &damaged, {}, -1, "1.84", "更新包已损坏：b.txt"},
        {"disk full", &full, versioned(three), 100000, "1.84", "磁盘空间不足，无法写入文件：b.txt"},
        {"no version inside", &missing, three, -1, "1.84", "更新包中没有版本信息"},
        {"another version inside", &other, versioned(three, "1.85"), -1, "1.84", "更新包的版本（1.85）与公布的版本（1.84）不符"},
        {"an older version", &lower, versioned(three, "1.5"), -1, "1.5", "更新包的版本（1.5）低于已安装的版本（1.83）"},
        {"not an archive", &junk, {}, -1, "1.84", "更新包不是有效的压缩文件"},
    };
    // junk has no entries, so its plain-text p.zip is installed as it is.
    writeFile(junk.dir / "p.zip", "not a zip at all");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Install& t = *c.t;
        const std::string archive = c.entries.empty() ? t.dir / "p.zip" : t.package(c.entries);
        const auto before = snapshot(t.base.path());
        InstallHooks hooks;
        hooks.writeBudget = c.budget;
        int last = -1;
        const auto result = t.install(archive, &hooks, [&](int p) { last = p; }, c.version);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        // A failed install never reports 100 percent.
        EXPECT_NE(last, 100);
        EXPECT_EQ(snapshot(t.base.path()), before);
        EXPECT_EQ(t.version(), "1.83");
    }

    // A second update while one is under way is refused and touches nothing.
    Install busy;
    const std::string archive = busy.package(versioned(three));
    // While this lock on the run folder is held, a second install is refused.
    const SwapLock held(busy.run);
    const auto before = snapshot(busy.base.path());
    EXPECT_EQ(busy.install(archive).error, "另一个更新正在进行");
    EXPECT_EQ(snapshot(busy.base.path()), before);
}

// The same on a real file system that runs out of space: a small tmpfs (needs the right to mount).
TEST(PackageInstall, AFullDiskLeavesTheOldFolderWhole)
{
    Install t;
    const std::string mount = t.base / "small";
    fs::create_directories(mount);
    // A 512 KiB tmpfs; without the right to mount, the test is skipped.
    if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=512k") != 0)
        GTEST_SKIP() << "no right to mount a tmpfs; the write budget case covers a full disk";
    // The mount is detached at scope exit, even when an assertion leaves the test early.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};
    const std::string run = mount + "/run";
    // The run folder is copied onto the small file system, so the install's writes land there.
    copyTree(t.run, run);
    const auto before = snapshot(run);
    // Random bytes do not compress: the package is as big as the space it needs.
    std::string noise(700000, '\0');
    // 700000 incompressible bytes exceed the 524288 bytes the mount holds.
    randombytes_buf(noise.data(), noise.size());
    const std::string archive = t.package(versioned({{"a.txt", "new a"}, {"big.bin", noise}}));
    // Called directly because the fixture's own run folder is not on the mount.
    const auto result = installPackage({archive, run, "data.ini", "1.84", "1.83"}, {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "磁盘空间不足，无法写入文件：big.bin");
    EXPECT_EQ(snapshot(run), before);
}

// A kill after any rename of the swap: the next start finds the journal and puts the folder back
// entirely old, or, once the swap was complete, entirely new.
TEST(PackageInstall, AKillBetweenTwoRenamesIsUndoneAtTheNextStart)
{
    Install t;
    const std::string archive = t.package(versioned({{"a.txt", "new a"}, {"b.txt", "new b"},
                                                     {"new/c.txt", "new c"}, {"ostrel", "new program"}}));
    const auto before = snapshot(t.run);

    // The finished result, and the number of steps the swap takes.
    TempDir reference;
    const std::string done = reference / "run";
    copyTree(t.run, done);
    int steps = 0;
    InstallHooks counting;
    // afterStep reports each step number, so the largest one seen is the number of steps.
    counting.swap.afterStep = [&](int step) { steps = std::max(steps, step); };
    ASSERT_TRUE(installPackage({archive, done, "data.ini", "1.84", "1.83"}, {}, nullptr, &counting).ok);
    const auto after = snapshot(done);
    ASSERT_EQ(steps, 9);   // four old files and data.ini moved aside, five new ones moved in

    int mixed = 0;
    // A kill at step 0 is expected to be finished forward to the new files. A kill after any of
    // steps 1 to 9 is expected to be undone back to the old files.
    for (int killAt = 0; killAt <= steps; ++killAt) {
        SCOPED_TRACE("killed after step " + std::to_string(killAt));
        TempDir trial;
        const std::string run = trial / "run";
        copyTree(t.run, run);
        InstallHooks hooks;
        hooks.swap.afterStep = [killAt](int step) {
            // SIGKILL cannot be caught, so the installer gets no chance to tidy up and the journal
            // alone must allow recovery.
            if (step == killAt) ::raise(SIGKILL);
        };
        ASSERT_TRUE(runUntilKilled([&] { installPackage({archive, run, "data.ini", "1.84", "1.83"}, {}, nullptr, &hooks); }));
        ASSERT_TRUE(fs::exists(run + "/.update-work/journal"));
        const auto interrupted = snapshot(run);
        bool oldFiles = false, newFiles = false;
        // Each file is compared against both snapshots. A folder holding some old and some new
        // files counts as mixed.
        for (const char* name : {"a.txt", "b.txt", "ostrel"}) {
            const auto it = interrupted.find(name);
            if (it != interrupted.end() && it->second == before.at(name)) oldFiles = true;
            if (it != interrupted.end() && it->second == after.at(name)) newFiles = true;
        }
        if (oldFiles && newFiles) ++mixed;

        {
            // While someone holds the folder (an update under way), a start leaves it alone.
            const SwapLock busy(run);
            ASSERT_TRUE(busy.held());
            EXPECT_EQ(recoverInterruptedSwap(run), SwapRecovery::Busy);
            EXPECT_EQ(snapshot(run), interrupted);
        }
        const SwapRecovery recovered = recoverInterruptedSwap(run);
        EXPECT_EQ(recovered, killAt == 0 ? SwapRecovery::Completed : SwapRecovery::Undone);
        EXPECT_EQ(snapshot(run), killAt == 0 ? after : before);
        // A second recovery finds no journal left.
        EXPECT_EQ(recoverInterruptedSwap(run), SwapRecovery::Nothing);
    }
    // At least one kill point must leave a half-swapped folder, so recovery is tested on a mix and
    // not only on whole states.
    EXPECT_GT(mixed, 0) << "no kill caught the folder half swapped";
}

TEST(Download, FetchesIntoAFileAndReportsFailures)
{
    TempDir served, dir;
    const std::string body(200000, 'z');
    writeFile(served / "p.zip", body);
    PackageServer server(served.path());

    // planted puts a symlink at the download's target name before the transfer.
    struct Case { const char* what; std::string path; bool ok; std::string reason; bool planted = false; };
    const Case cases[] = {
        {"whole file", "/tovk/p.zip", true, ""},
        {"not found", "/tovk/none.zip", false, "服务器返回错误 404"},
        {"connection dropped", "/cut/100000", false, "连接中断"},
        {"stalled transfer", "/hold/100000", false, "连接超时"},
        {"a link planted at the file's name", "/tovk/p.zip", false, "无法写入文件", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a leftover target file.
        fs::remove(dir / "update.temp");
        writeFile(dir / "victim", "victim");
        if (c.planted) fs::create_symlink(dir / "victim", dir / "update.temp");
        std::promise<std::string> outcome;
        // Stays -1 until a length is reported.
        std::atomic<std::int64_t> total{-1};
        Download download;
        Download::Events events;
        events.total = [&](std::int64_t t) { total = t; };
        // Both events set the promise, so an empty string means finished and any other text is the
        // failure reason.
        events.finished = [&] { outcome.set_value(""); };
        events.failed = [&](std::string reason) { outcome.set_value(reason); };
        const std::string file = dir / "update.temp";
        ASSERT_TRUE(download.start(server.base() + c.path, file, events, {5, 1}));
        auto future = outcome.get_future();
        // Waits at most 30 seconds for either event.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(future.get(), c.reason);
        if (c.ok) {
            EXPECT_EQ(readFile(file), body);
            EXPECT_EQ(total.load(), static_cast<std::int64_t>(body.size()));
            EXPECT_EQ(download.bytesDone(), static_cast<std::int64_t>(body.size()));
        } else if (!c.planted) {
            // A failed download removes its partial file. In the planted case the name is a link,
            // so it is not checked.
            EXPECT_FALSE(fs::exists(file));
        }
        // The link target must never be written through.
        EXPECT_EQ(readFile(dir / "victim"), "victim");
    }
}

TEST(Download, StopEndsAStalledTransferPromptly)
{
    TempDir served, dir;
    PackageServer server(served.path());
    Download download;
    std::atomic<int> events{0};
    Download::Events ev;
    ev.finished = [&] { ++events; };
    ev.failed = [&](std::string) { ++events; };
    ASSERT_TRUE(download.start(server.base() + "/hold/100000", dir / "update.temp", ev));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (download.bytesDone() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The transfer is expected to stall with exactly 50000 bytes received.
    ASSERT_EQ(download.bytesDone(), 50000);
    EXPECT_TRUE(download.stop());
    EXPECT_FALSE(download.running());
    // stop() ends the transfer and reports true, fires neither event, and removes the partial
    // file.
    EXPECT_EQ(events.load(), 0);   // a stopped task tells nobody
    EXPECT_FALSE(fs::exists(dir / "update.temp"));
}
