/*
 * Turns the served manifest text into a Manifest, compares its version with the program's, words
 * the two update boxes and writes the shell script that restarts the program. All of it is text
 * work; none of it touches the network or files.
 */
#include "app/UpdateCheck.h"

#include "core/NumberFormat.h"
#include "core/TextRoutines.h"
#include "core/Version.h"

namespace ostrel {

Manifest readManifest(const std::string& text)
{
    const std::string copy = ReplaceMany(text, {{"/n", "\r\n"}});
    Manifest m;
    m.latestVersion = TextBetween(copy, "最新版=", "本地版本");
    m.downloadAddress = TextBetween(copy, "下载地址=", "老版可用");
    m.introduction = TextBetween(copy, "最新版介绍=", "/end");
    // Read from the original text because its end marker "/n" no longer exists in the copy, where
    // every "/n" became "\r\n".
    m.oldVersionUsable = TextBetween(text, "老版可用=", "/n");
    return m;
}

bool isNewer(const std::string& latestVersion)
{
    const float latest = parseSingle(latestVersion);
    // The parsed float is widened to double before subtracting; for example, a latest "2.6"
    // against version 2.5 gives about 0.1 and counts as newer, while a gap at or below 0.0000001
    // does not.
    return static_cast<double>(latest) - static_cast<double>(kProgramVersionNumber) > 0.0000001;
}

std::string updateQuestion(const Manifest& m)
{
    return std::string("当前版本：V") + kProgramVersion + "\r\n最新版本：V" + m.latestVersion + m.introduction +
           "\r\n是否现在更新？";
}

std::string manualUpdateInfo(const Manifest& m)
{
    return std::string("当前版本：V") + kProgramVersion + "\r\n最新版本：V" + m.latestVersion + "下载地址：" +
           m.downloadAddress + m.introduction;
}

namespace {

// Single-quoted for the POSIX shell: every ' becomes '\''.
std::string shellQuote(const std::string& text)
{
    std::string out = "'";
    for (char c : text) {
        // For example, it's becomes 'it'\''s': the quote closes, an escaped quote follows, and the
        // quote reopens.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

} // namespace

std::string restartScript(const std::string& programPath, int pauses)
{
    // The shell form of the restart batch: pause, start the program detached by its quoted path,
    // remove the script itself.
    std::string script = "#!/bin/sh\n";
    // pauses 2 gives "sleep 1"; pauses 0 or 1 give "sleep 0".
    script += "sleep " + std::to_string(pauses > 1 ? pauses - 1 : 0) + "\n";
    script += "cd \"$(dirname \"$0\")\" || exit 0\n";
    script += "nohup " + shellQuote(programPath) + " >/dev/null 2>&1 &\n";
    script += "rm -f \"$0\"\n";
    return script;
}

} // namespace ostrel
