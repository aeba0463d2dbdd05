#pragma once
// The local user table mydata/pass.dat and its four operations.  Each operation opens the table,
// works on it and closes it, shows nothing and says how it went (message, caption, icon, the box
// to focus); the login window and the settings pages show it (app/settings/AccountBoxes.h).
#include <functional>
#include <optional>
#include <string>

namespace ostrel {

enum class UserField { None, Account, DoctorName, Password, RepeatPassword, Hint, NewPassword, RepeatNewPassword };

struct UserResult {
    enum class Icon { None, Warning, Error };
    bool ok = false;
    std::string message;                 // what to tell the user; empty: nothing
    std::string caption;                 // empty: the default caption
    Icon icon = Icon::None;
    UserField focus = UserField::None;   // the box the caller puts the focus into
    bool markRepeat = false;             // give the repeated-password box the yellow background
    std::string account;                 // checkLocalLogin: the matching record's account
    std::string doctorName;              //                  and doctor name
    // addUser: the hint is empty and nobody has yet said to leave it so.  The caller asks
    // kEmptyHintQuestion (Yes/No); on Yes it adds again with the empty hint accepted, on No the
    // focus goes to the hint.
    bool asksEmptyHint = false;
};

// Secrets (password and hint) are kept as Argon2id hashes; a record holding a plain text (an
// older table) still verifies and is rehashed on the next successful use.
namespace secret {
// Empty when hashing failed (libsodium could not get its memory): nothing may then be stored.
std::optional<std::string> hash(const std::string& plain);
bool isHash(const std::string& stored);
bool verify(const std::string& stored, const std::string& plain);
} // namespace secret

using SecretHasher = std::function<std::optional<std::string>(const std::string&)>;

// Shown when a password could not be hashed; nothing was changed.
inline constexpr const char* kHashFailedMessage = "密码加密失败（内存不足），未作任何修改，请关闭其他程序后重试！";
// Asked (caption "提示", Yes/No) before a user is added without a password hint.
inline constexpr const char* kEmptyHintQuestion = "密码提示未填写\r\n如果今后密码忘记，将不能找回密码！\r\n是否留空？";

class UserStore {
public:
    // The table in the run folder unless a path is given; opened with the installation's user
    // table password.  Secrets are hashed with `hasher` (tests hand in one that fails).
    explicit UserStore(std::string path = {}, SecretHasher hasher = secret::hash);

    // None shows anything: the caller shows the outcome (showUserOutcome).
    UserResult checkLocalLogin(const std::string& account, const std::string& password);
    // An empty hint is refused with asksEmptyHint until `emptyHintAccepted`.
    UserResult addUser(const std::string& account, const std::string& doctorName, const std::string& password,
                       const std::string& repeat, const std::string& hint, bool emptyHintAccepted = false);
    UserResult changePassword(const std::string& account, const std::string& current, const std::string& newPassword,
                              const std::string& repeat);
    UserResult recoverPassword(const std::string& account, const std::string& doctorName, const std::string& hint,
                               const std::string& newPassword, const std::string& repeat);

    // Creates an empty user table at `path` (the shipped mydata/pass.dat).
    static bool createEmpty(const std::string& path, const std::string& password);

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    SecretHasher m_hash;
};

// The message shown when a file the program needs is missing from the run folder.
std::string incompleteProgramMessage();

} // namespace ostrel
