#pragma once
// The rules of the settings window's basic page, apart from its boxes: which box index stands for
// which stored value of data.ini, and what confirming a choice changes in the running program.
#include <string>
#include <string_view>

namespace ostrel {

class SettingsFile;

// The basic page's boxes as indices and text.
struct BasicChoice {
    int style = 0;              // 程序风格: 0 原始, 1 蓝色, 2 绿色, 3 银色 ("风格")
    std::string hospitalName;   // 医院名称 ("医院名称"); empty leaves the stored one
    int edition = 0;            // 网络单机: 0 网络版, 1 单机版 ("网络版")
};

// What the running program does after a confirmed choice.
enum class EditionEffect {
    None,           // the edition stayed
    Relogin,        // changed under a logged-in user: warn, close, and restart
    RelabelLogin,   // changed before login: the login window shows the new edition
};

struct BasicOutcome {
    int style = 0;                  // the style to apply now
    bool networkEdition = false;    // the edition the login record takes
    bool takeHospitalName = false;  // the login record takes the typed hospital name at once
    EditionEffect effect = EditionEffect::None;
    bool stored = true;             // false when data.ini refused a write: the user must be told
};

class BasicSettingsRule {
public:
    // Box index of a stored "风格" (a number read as its leading digits, held to 0..3; absent 0).
    static int styleIndex(std::string_view stored);
    // Box index of a stored "网络版" (held to 0..1; absent 0).
    static int editionIndex(std::string_view stored);
    // The health-network edition is on only when "网络版" is exactly "0": an absent key, "1" or
    // anything else is the local edition (even though an absent key shows the box on 网络版).
    static bool networkEdition(std::string_view stored) { return stored == "0"; }

    // The page's boxes as data.ini holds them now.
    static BasicChoice read(const SettingsFile& settings);
    // Stores `chosen` and says what it changes.  Editions are compared, not texts: an absent key
    // and "1" are both the local edition.  A typed hospital name takes effect at once, except over
    // the unit name that a health-network login brought from the HIS.
    static BasicOutcome confirm(const SettingsFile& settings, const BasicChoice& chosen, bool loggedIn);
};

} // namespace ostrel
