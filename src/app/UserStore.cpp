/*
 * Keeps the local user table for logging in, adding users and changing or recovering passwords.
 * Each of these opens the table afresh with the installation's password and reports through a
 * UserResult carrying the message, caption, icon and box to focus. Passwords and hints are stored
 * as libsodium argon2id strings. Plain texts from older tables still verify and are replaced by
 * hashes as logins, changes and recoveries succeed. Records are found by a linear scan that leaves
 * the table on the match, and later reads and writes act on that record.
 */
#include "app/UserStore.h"

#include "app/RunFolderCheck.h"
#include "app/Shell.h"
#include "core/InstallSettings.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "core/TableFile.h"

#include <sodium.h>

#include <QFileInfo>

namespace ostrel {
namespace {

// Column numbers of a record, in the order createEmpty declares them, with id at 1.
enum Field { Id = 1, Account = 2, DoctorName = 3, Password = 4, Hint = 5 };

// What to tell the user (empty caption: the default one) and where the focus goes.
UserResult told(std::string message, std::string caption = {}, UserField focus = UserField::None,
                UserResult::Icon icon = UserResult::Icon::None)
{
    UserResult r;
    r.message = std::move(message);
    r.caption = std::move(caption);
    r.focus = focus;
    r.icon = icon;
    return r;
}

UserResult markedRepeat(UserResult r)
{
    r.markRepeat = true;
    return r;
}

UserResult done(std::string message, std::string caption = {})
{
    UserResult r = told(std::move(message), std::move(caption));
    r.ok = true;
    return r;
}

UserResult incomplete() { return told(incompleteProgramMessage(), "错误", UserField::None, UserResult::Icon::Warning); }
UserResult hashFailed() { return told(kHashFailedMessage, "错误", UserField::None, UserResult::Icon::Warning); }
UserResult notStored(const std::string& file) { return told(notStoredMessage(file), "错误", UserField::None, UserResult::Icon::Error); }

// The first record (lowest number) whose account equals `account`, or 0.
int lookup(TableFile& table, const std::string& account)
{
    const int count = table.recordCount();
    for (int n = 1; n <= count; ++n) {
        // goTo leaves the table on record n, so after a hit callers read and write through that
        // position; after a miss it stays on the last record.
        table.goTo(n);
        if (table.read(Account) == account) return n;
    }
    return 0;
}

// Opens the table; the TableFile closes it on every way out.
bool openTable(TableFile& table, const std::string& path)
{
    return table.open(path, "pass", installSetting(setting::UserTablePassword));
}

// Verifies a stored secret; a plain text from an older table is replaced by its hash on success
// (when hashing fails the record stays as it was, to be upgraded another time).
bool verifyAndUpgrade(TableFile& table, int field, const std::string& plain, const SecretHasher& hash)
{
    const std::string stored = table.read(field);
    if (!secret::verify(stored, plain)) return false;
    if (!secret::isHash(stored))
        if (const auto hashed = hash(plain)) table.write(field, *hashed);
    return true;
}


} // namespace

namespace secret {

std::optional<std::string> hash(const std::string& plain)
{
    // As a function-local static, sodium_init runs once on the first call, and a failure there
    // makes every later hash return nothing.
    static const bool ready = sodium_init() >= 0;
    if (!ready) return std::nullopt;
    // crypto_pwhash_str writes a NUL-terminated string that fits crypto_pwhash_STRBYTES, and the
    // string constructor stops at that NUL.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(out);
}

// rfind from position 0 is a starts-with test, and crypto_pwhash_str produces argon2id strings, so
// its output counts as a hash.
bool isHash(const std::string& stored) { return stored.rfind("$argon2id$", 0) == 0; }

bool verify(const std::string& stored, const std::string& plain)
{
    if (!isHash(stored)) return stored == plain;   // an older table held the text itself
    if (sodium_init() < 0) return false;
    return crypto_pwhash_str_verify(stored.c_str(), plain.data(), plain.size()) == 0;
}

} // namespace secret

std::string incompleteProgramMessage()
{
    return "程序不完整，请将本程序放在原来的程序目录里面！\r\n如果还有问题请重新新下载程序完整版或者联系作者！\r\n程序官网：" +
           shell::makerWeb().toStdString() + "\r\n官方 QQ群号：3180642";
}

UserStore::UserStore(std::string path, SecretHasher hasher)
    : m_path(path.empty() ? runPath("mydata/pass.dat") : std::move(path)), m_hash(std::move(hasher))
{
}

bool UserStore::createEmpty(const std::string& path, const std::string& password)
{
    // This column order fixes the Field numbers that every read and write uses.
    return TableFile::create(path,
                             {{"id", FieldType::Integer}, {"account", FieldType::Memo}, {"doctorName", FieldType::Memo},
                              {"password", FieldType::Memo}, {"hint", FieldType::Memo}},
                             password);
}

UserResult UserStore::checkLocalLogin(const std::string& account, const std::string& password)
{
    // A table the installation's password does not open is as good as a missing one.
    TableFile table;
    // Table problems come first, then empty boxes, then an unknown account, then a wrong password,
    // each with its own message and focus.
    if (!QFileInfo::exists(QString::fromStdString(m_path)) || !openTable(table, m_path)) return incomplete();
    if (account.empty()) return told("登录账号不能为空！", "错误", UserField::Account);
    if (password.empty()) return told("登录密码不能为空！", "错误", UserField::Password);
    if (!lookup(table, account)) return told("没有此用户！");
    if (!verifyAndUpgrade(table, Password, password, m_hash)) return told("密码错误！");
    UserResult r;
    r.ok = true;
    // Read after lookup and verify, which leave the table on the account's record.
    r.account = table.read(Account);
    r.doctorName = table.read(DoctorName);
    return r;
}

UserResult UserStore::addUser(const std::string& account, const std::string& doctorName, const std::string& password,
                              const std::string& repeat, const std::string& hint, bool emptyHintAccepted)
{
    TableFile table;
    if (!openTable(table, m_path)) return incomplete();
    if (lookup(table, account)) return told("登录ID已存在！");
    if (account.empty()) return told("登录ID不能为空！");
    if (doctorName.empty()) return told("医师姓名不能为空！");
    if (password.empty()) return told("密码不能为空！");
    if (repeat.empty() || repeat != password) return markedRepeat(told("重复密码不能为空并切要一致！"));
    // With an empty hint the first call only asks, returning asksEmptyHint with the focus on the
    // hint; a second call with emptyHintAccepted true stores the user.
    if (hint.empty() && !emptyHintAccepted) {
        UserResult r = told({}, {}, UserField::Hint);
        r.asksEmptyHint = true;
        return r;
    }
    const auto passwordHash = m_hash(password);
    // The hint is hashed only after the password hash succeeded, and an accepted empty hint is
    // hashed like any other.
    const auto hintHash = passwordHash ? m_hash(hint) : std::nullopt;
    // Never an empty hash stored under a success message.
    if (!passwordHash || !hintHash) return hashFailed();
    const int count = table.recordCount();
    // Stops at the first failing step. The new id is one past the record count, so for example 3
    // records give id "4".
    const bool added = table.begin() && table.addBlank() && table.write(Id, std::to_string(count + 1)) &&
                       table.write(Account, account) && table.write(DoctorName, doctorName) &&
                       table.write(Password, *passwordHash) && table.write(Hint, *hintHash) && table.commit();
    if (!added) {
        // Undoes the blank record and any fields already written.
        table.rollback();
        return notStored(m_path);
    }
    return done(hint.empty() ? "添加用户成功！" : "添加用户成功！\r\n请牢记您的密码与密码提示问题", "恭喜");
}

namespace {

// The checks a new password passes in both the change and the recovery: not empty, and typed the
// same twice.  The refusal, or nothing when the new password passes.
std::optional<UserResult> refusedNewPassword(const std::string& newPassword, const std::string& repeat)
{
    if (newPassword.empty()) return told("新密码不能为空！", {}, UserField::NewPassword);
    if (repeat.empty() || repeat != newPassword)
        return markedRepeat(told("重复新密码不能为空并切要一致！", {}, UserField::RepeatNewPassword));
    return std::nullopt;
}

} // namespace

UserResult UserStore::changePassword(const std::string& account, const std::string& current,
                                     const std::string& newPassword, const std::string& repeat)
{
    TableFile table;
    // A table that does not open is reported the same as an unknown account.
    if (!openTable(table, m_path) || !lookup(table, account)) return told("没有此用户！");
    // current may match either a plain or a hashed stored password; either way the new password is
    // stored hashed.
    if (!secret::verify(table.read(Password), current)) return told("用户原密码错误！");
    if (auto refused = refusedNewPassword(newPassword, repeat)) return *refused;
    const auto hashed = m_hash(newPassword);
    if (!hashed) return hashFailed();
    if (!table.write(Password, *hashed)) return notStored(m_path);
    return done("用户密码修改成功！");
}

UserResult UserStore::recoverPassword(const std::string& account, const std::string& doctorName,
                                      const std::string& hint, const std::string& newPassword,
                                      const std::string& repeat)
{
    TableFile table;
    if (!openTable(table, m_path) || !lookup(table, account)) return told("没有此用户！");
    if (table.read(DoctorName) != doctorName) return told("医师姓名错误！");
    const std::string storedHint = table.read(Hint);
    if (!secret::verify(storedHint, hint)) return told("提示问题错误！");
    if (auto refused = refusedNewPassword(newPassword, repeat)) return *refused;
    const auto hashed = m_hash(newPassword);
    // If the password hash failed, or the stored hint is already a hash, the stored hint is kept.
    // Only a plain stored hint is hashed from the typed one, so a plain "cat" that matched is
    // replaced by the hash of "cat".
    const auto hintHashed = !hashed || secret::isHash(storedHint) ? std::optional<std::string>(storedHint) : m_hash(hint);
    if (!hashed || !hintHashed) return hashFailed();
    // The password, and the new hint hash when the stored hint was plain, are written between one
    // begin and commit and rolled back together on any failure.
    table.begin();
    bool written = table.write(Password, *hashed);
    if (written && !secret::isHash(storedHint)) written = table.write(Hint, *hintHashed);
    if (!written || !table.commit()) {
        table.rollback();
        return notStored(m_path);
    }
    return done("用户重置密码成功！");
}

} // namespace ostrel
