#include "updater/HttpClient.h"
#include "updater/PackageSignature.h"
#include "updater/PackageUnpacker.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace ostrel::updater;
using namespace ostrel::updater::testing;

TEST(PackageSignature, VerifiesAgainstTheInstalledKey)
{
    TempDir dir;
    const KeyPair key, otherKey;
    const std::string package = dir / "p.zip";
    writeFile(package, "package bytes");
    const std::string good = key.sign("package bytes");
    char hexSig[crypto_sign_BYTES * 2 + 1];
    sodium_bin2hex(hexSig, sizeof hexSig, reinterpret_cast<const unsigned char*>(good.data()), good.size());
    std::string flipped = good;
    flipped[10] ^= 1;

    struct Case { const char* what; std::string signature, keyHex; SignatureCheck expect; };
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
    EXPECT_EQ(verifyPackage(dir / "missing.zip", good, key.publicHex()), SignatureCheck::Unreadable);
}

TEST(PackageUnpacker, UnpacksOverTheRunFolderWithRisingProgress)
{
    TempDir dir, run;
    writeFile(run / "old.txt", "kept");
    writeFile(run / "bin/ostrel", "old program");
    const std::string big(300000, 'b');
    makeZip(dir / "p.zip", {{"bin/", "", ZipEntry::Folder},
                            {"bin/ostrel", "new program", ZipEntry::File, 0755},
                            {"mydata/新模板.doc", big},
                            {"current", "bin/ostrel", ZipEntry::Link},
                            {"data\\readme.txt", "backslash name"}});
    std::vector<int> seen;
    const auto result = unpackPackage(dir / "p.zip", run.path(), [&](int p) { seen.push_back(p); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(readFile(run / "bin/ostrel"), "new program");
    EXPECT_EQ(fs::status(run / "bin/ostrel").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(readFile(run / "mydata/新模板.doc"), big);
    EXPECT_EQ(fs::read_symlink(run / "current"), "bin/ostrel");
    EXPECT_EQ(readFile(run / "data/readme.txt"), "backslash name");
    EXPECT_EQ(readFile(run / "old.txt"), "kept");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 100), 1);
    EXPECT_EQ(seen.back(), 100);
    // No temporary file is left beside the unpacked ones.
    for (const auto& [name, content] : snapshot(run.path())) EXPECT_EQ(name.find(".~upd."), std::string::npos) << name;
}

TEST(PackageUnpacker, RefusesAPackageThatLeavesTheRunFolder)
{
    TempDir dir, outside;
    struct Case { const char* what; std::vector<ZipEntry> entries; };
    const Case cases[] = {
        {"climbing entry", {{"ok.txt", "fine"}, {"../escaped.txt", "bad"}}},
        {"climbing inside a path", {{"ok.txt", "fine"}, {"a/../../escaped.txt", "bad"}}},
        {"absolute entry", {{"ok.txt", "fine"}, {outside / "escaped.txt", "bad"}}},
        {"link to an absolute path", {{"ok.txt", "fine"}, {"out", outside.path(), ZipEntry::Link}}},
        {"link that climbs", {{"ok.txt", "fine"}, {"sub/out", "../../x", ZipEntry::Link}}},
        {"entry below an existing link that leaves", {{"ok.txt", "fine"}, {"leave/escaped.txt", "bad"}}},
        {"link through an existing link that leaves", {{"ok.txt", "fine"}, {"l2", "leave", ZipEntry::Link}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir run;
        writeFile(run / "ok.txt", "before");
        fs::create_symlink(outside.path(), run / "leave");
        const auto before = snapshot(run.path());
        makeZip(dir / "p.zip", c.entries);
        int last = -1;
        const auto result = unpackPackage(dir / "p.zip", run.path(), [&](int p) { last = p; });
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.error.empty());
        EXPECT_EQ(last, -1);
        EXPECT_EQ(snapshot(run.path()), before);
        EXPECT_TRUE(fs::is_empty(outside.path()));
    }
}

TEST(PackageUnpacker, ADamagedEntryLeavesNoHalfWrittenFile)
{
    TempDir dir, run;
    writeFile(run / "b.txt", "original b");
    makeZip(dir / "p.zip", {{"a.txt", "first file"}, {"b.txt", std::string(5000, 'q'), ZipEntry::File, 0644, true}});
    // Flip a byte inside b.txt's stored data: its checksum no longer matches.
    std::string bytes = readFile(dir / "p.zip");
    const auto at = bytes.find(std::string(100, 'q'));
    ASSERT_NE(at, std::string::npos) << "stored uncompressed data expected";
    bytes[at + 50] = 'Q';
    writeFile(dir / "p.zip", bytes);

    int last = -1;
    const auto result = unpackPackage(dir / "p.zip", run.path(), [&](int p) { last = p; });
    EXPECT_FALSE(result.ok);
    EXPECT_NE(last, 100);
    EXPECT_EQ(readFile(run / "b.txt"), "original b");
    for (const auto& [name, content] : snapshot(run.path())) EXPECT_EQ(name.find(".~upd."), std::string::npos) << name;

    writeFile(dir / "junk.zip", "not a zip at all");
    EXPECT_FALSE(unpackPackage(dir / "junk.zip", run.path(), {}).ok);
}

TEST(Download, FetchesIntoAFileAndReportsFailures)
{
    TempDir served, dir;
    const std::string body(200000, 'z');
    writeFile(served / "p.zip", body);
    PackageServer server(served.path());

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
        fs::remove(dir / "update.temp");
        writeFile(dir / "victim", "victim");
        if (c.planted) fs::create_symlink(dir / "victim", dir / "update.temp");
        std::promise<std::string> outcome;
        std::atomic<std::int64_t> total{-1};
        Download download;
        Download::Events events;
        events.total = [&](std::int64_t t) { total = t; };
        events.finished = [&] { outcome.set_value(""); };
        events.failed = [&](std::string reason) { outcome.set_value(reason); };
        const std::string file = dir / "update.temp";
        ASSERT_TRUE(download.start(server.base() + c.path, file, events, {5, 1}));
        auto future = outcome.get_future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(future.get(), c.reason);
        if (c.ok) {
            EXPECT_EQ(readFile(file), body);
            EXPECT_EQ(total.load(), static_cast<std::int64_t>(body.size()));
            EXPECT_EQ(download.bytesDone(), static_cast<std::int64_t>(body.size()));
        } else if (!c.planted) {
            EXPECT_FALSE(fs::exists(file));
        }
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
    ASSERT_EQ(download.bytesDone(), 50000);
    EXPECT_TRUE(download.stop());
    EXPECT_FALSE(download.running());
    EXPECT_EQ(events.load(), 0);   // a stopped task tells nobody
    EXPECT_FALSE(fs::exists(dir / "update.temp"));
}
