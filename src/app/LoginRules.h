#pragma once
// What the login window decides, apart from what it shows: the program files a login needs, the
// advert of the left panel, the database engine the spreadsheet check may ask for, and the edition.
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

class SettingsFile;
struct NoticeInfo;

// A program file the login needs is missing: the box to show, and whether the program ends.
struct MissingProgramFile {
    std::string message;
    std::string caption;   // empty: the default caption
    bool endsProgram = false;
};

// What the left panel shows of the notices.
enum class Advert {
    NotNow,           // no network, or the notices never came: the panel keeps the default poem
    LookAgain,        // the notices are not here yet: look again in 500 ms
    Neither,          // neither advert is on
    Poem,             // the text advert: the notices' poem
    Picture,          // the picture advert
    PoemForPicture,   // the picture advert, but no usable picture: the notices' poem, no picture
};

class LoginRules {
public:
    // The run folder's files a login needs, in the order they are checked; `exists` answers for a
    // name in the run folder.  Nothing when all are there.
    static std::optional<MissingProgramFile> missingProgramFile(const std::function<bool(const std::string&)>& exists);

    // The advert at look number `attempt` (0 first); `pictureLoads` says whether the downloaded
    // picture can be shown (asked only for a picture advert).  Once an advert is decided
    // (Neither, Poem, Picture, PoemForPicture) the downloaded picture is no longer needed.
    static Advert advert(bool networkReachable, const NoticeInfo& notices, int attempt,
                         const std::function<bool()>& pictureLoads);
    static bool advertDecided(Advert a) { return a != Advert::NotNow && a != Advert::LookAgain; }

    // The spreadsheet check's error asks for the database engine to be installed.
    static bool needsDatabaseEngine(const std::string& spreadsheetError);
    // Where the engine for this build (64 or 32 bits) is downloaded from `updateServer`.
    static std::string databaseEngineAddress(const std::string& updateServer, bool build64);

    // The edition data.ini names (network when setting::Edition is stored "0").
    static bool networkEdition(const SettingsFile& settings);
    // data.ini asks for the first-run handling (setting::FirstRun is stored "1").
    static bool firstRun(const SettingsFile& settings);
};

} // namespace ostrel
