// update-sign as a publisher uses it: a key pair, a package packed and signed from a folder, which
// the updater accepts; and the build's demo update, which must agree with its own announcement.
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TextRoutines.h"
#include "updater/PackageSignature.h"
#include "updater/PackageUnpacker.h"
#include "updater/UpdateManifest.h"
#include "UpdaterTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace ostrel;
using namespace ostrel::updater;
using namespace ostrel::updater::testing;

namespace {

// Runs the signing tool; its exit code and what it printed.
int sign(const std::string& arguments, std::string* out = nullptr)
{
    // Leak detection is switched off for the tool's run. Its error output is discarded, so only
    // standard output is captured.
    const std::string command = std::string("ASAN_OPTIONS=detect_leaks=0 ") + UPDATE_SIGN + " " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    // -1 when the process cannot be started, the same result as an abnormal exit.
    if (!pipe) return -1;
    char buffer[256];
    std::string text;
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    const int status = ::pclose(pipe);
    if (out) *out = text;
    // The exit code is returned only for a normal exit; a tool ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Single quotes keep the shell from splitting or expanding the path.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

} // namespace

TEST(SigningTool, MakesPackagesTheUpdaterAccepts)
{
    TempDir dir, run;
    const std::string key = dir / "secret.key";
    std::string publicKey, again;
    // keygen writes the secret key file and prints the public key as 64 hex characters, which is
    // 32 bytes.
    ASSERT_EQ(sign("keygen " + quoted(key), &publicKey), 0);
    publicKey = Trim(publicKey);
    EXPECT_EQ(publicKey.size(), 64u);
    // The secret key is readable and writable by its owner only.
    EXPECT_EQ(fs::status(key).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(sign("keygen " + quoted(key)), 0) << "an existing key must never be replaced";
    ASSERT_EQ(sign("public " + quoted(key), &again), 0);
    EXPECT_EQ(Trim(again), publicKey);

    const std::string folder = dir / "release";
    writeFile(folder + "/ostrel", "#!/bin/sh\necho new\n");
    fs::permissions(folder + "/ostrel", fs::perms(0755));
    writeFile(folder + "/mydata/新模板.doc", "template");
    // pack takes the key, the version, the source folder and the output name. It writes the
    // signature beside the package as p.zip.sig.
    ASSERT_EQ(sign("pack " + quoted(key) + " 1.90 " + quoted(folder) + " " + quoted(dir / "p.zip")), 0);
    EXPECT_EQ(verifyPackage(dir / "p.zip", readFile(dir / "p.zip.sig"), publicKey), SignatureCheck::Valid);

    SettingsFile(run / "data.ini").write(setting::InstalledVersion, "1.83");
    // The packed version 1.90 matches the announced one, so the install goes through. The source
    // file's mode 0755 must survive the round trip.
    const auto result = installPackage({dir / "p.zip", run.path(), "data.ini", "1.90", "1.83"}, {});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(readFile(run / "mydata/新模板.doc"), "template");
    EXPECT_EQ(fs::status(run / "ostrel").permissions(), fs::perms(0755));
    EXPECT_EQ(localVersion(run / "data.ini"), "1.90");

    // A package of some other making, signed afterwards.
    makeZip(dir / "other.zip", versioned({{"a.txt", "a"}}));
    ASSERT_EQ(sign("sign " + quoted(key) + " " + quoted(dir / "other.zip")), 0);
    EXPECT_EQ(verifyPackage(dir / "other.zip", readFile(dir / "other.zip.sig"), publicKey), SignatureCheck::Valid);

    // Links have no place in an update: the tool refuses them and leaves no package behind.
    fs::create_symlink("/etc", folder + "/etc");
    EXPECT_NE(sign("pack " + quoted(key) + " 1.91 " + quoted(folder) + " " + quoted(dir / "q.zip")), 0);
    EXPECT_FALSE(fs::exists(dir / "q.zip"));
}

TEST(SigningTool, TheDemoUpdateMatchesItsAnnouncement)
{
    // DEMO_UPDATE is the demo update folder named by the build.
    const std::string demo = DEMO_UPDATE;
    const std::string publicKey = Trim(readFile(demo + "/public.key"));
    EXPECT_EQ(verifyPackage(demo + "/ostrel-update.zip", readFile(demo + "/ostrel-update.zip.sig"), publicKey),
              SignatureCheck::Valid);
    EXPECT_FALSE(fs::exists(demo + "/secret.key")) << "the simulator serves this folder";
    PackageContents contents;
    ASSERT_TRUE(readPackage(demo + "/ostrel-update.zip", &contents).ok);
    const UpdateManifest manifest = parseManifest(readFile(demo + "/updata.txt"));
    const DescriptionPage page = parseDescriptionPage(readFile(demo + "/banben.txt"));
    // The package's version, the description page's version and 最新版 in updata.txt must all be the
    // same.
    EXPECT_EQ(contents.version, page.remoteVersion);
    EXPECT_EQ(TextBetween(readFile(demo + "/updata.txt"), "最新版=", "/n"), page.remoteVersion);
    EXPECT_TRUE(manifest.updateNow);
    // The last path part of the package URL must be the zip file's name.
    EXPECT_EQ(manifest.packageUrl.substr(manifest.packageUrl.rfind('/') + 1), "ostrel-update.zip");
}
