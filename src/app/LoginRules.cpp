/*
 * Makes the login window's decisions without showing anything. Each static method turns plain
 * inputs (a file-existence probe, the notices, an error text, or the stored data.ini values) into
 * an answer that the window then acts on.
 */
#include "app/LoginRules.h"

#include "app/SettingsRules.h"
#include "app/Shell.h"
#include "app/ShellState.h"
#include "app/UserStore.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"

namespace ostrel {

std::optional<MissingProgramFile> LoginRules::missingProgramFile(const std::function<bool(const std::string&)>& exists)
{
    // The admission template alone may come back before the next try; without the discharge
    // template or the updater the program ends.
    if (!exists("入院模板.doc")) return MissingProgramFile{incompleteProgramMessage(), {}, false};
    // A missing discharge template ends the program; its empty caption means the default one.
    if (!exists("出院模板.doc")) return MissingProgramFile{incompleteProgramMessage(), {}, true};
    // The updater has its own message and its own caption.
    if (!exists("update"))
        return MissingProgramFile{"程序不完整，当前程序缺少自动升级模块\r\n请将本程序放在原来的程序目录里面！\r\n"
                                  "如果还有问题请重新新下载程序完整版或者联系作者！\r\n程序官网：" +
                                      shell::makerWeb().toStdString() + "\r\n官方 QQ群号：3180642",
                                  "提示", true};
    return std::nullopt;
}

Advert LoginRules::advert(bool networkReachable, const NoticeInfo& notices, int attempt,
                          const std::function<bool()>& pictureLoads)
{
    // Without the network nothing is shown, whatever the attempt.
    if (!networkReachable) return Advert::NotNow;
    // Looked at again every 500 ms, at most eleven times.
    if (notices.noticeText.empty()) return attempt < 11 ? Advert::LookAgain : Advert::NotNow;
    // When both adverts are on, the text advert wins over the picture.
    if (notices.textAdOn) return Advert::Poem;
    if (!notices.pictureAdOn) return Advert::Neither;
    // A picture of 500 bytes or fewer counts as unusable. Because of short-circuiting,
    // pictureLoads is called only when the size passes.
    return notices.pictureBytes.size() > 500 && pictureLoads() ? Advert::Picture : Advert::PoemForPicture;
}

bool LoginRules::needsDatabaseEngine(const std::string& spreadsheetError)
{
    // The engine is detected by a substring of the driver's error text.
    return spreadsheetError.find("外部数据库驱动程序 (1) 中的意外错误") != std::string::npos;
}

std::string LoginRules::databaseEngineAddress(const std::string& updateServer, bool build64)
{
    return updateServer + (build64 ? "/tovk/other/AccessDatabaseEngine_X64.exe" : "/tovk/other/AccessDatabaseEngine.exe");
}

bool LoginRules::networkEdition(const SettingsFile& settings)
{
    return BasicSettingsRule::networkEdition(settings.stored(setting::Edition));
}

// Only the exact stored "1" counts; an empty value or any other text means no first run.
bool LoginRules::firstRun(const SettingsFile& settings) { return settings.stored(setting::FirstRun) == "1"; }

} // namespace ostrel
