#include "app/UserStore.h"

#include "app/RunFolderCheck.h"
#include "app/Shell.h"
#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "core/TableFile.h"
#include "ui/MessageBox.h"

#include <sodium.h>

#include <QFileInfo>

namespace ostrel {
namespace {

enum Field { Id = 1, Account = 2, DoctorName = 3, Password = 4, Hint = 5 };

QString u(const char* text) { return QString::fromUtf8(text); }

void say(QWidget* owner, const char* text, const char* caption = nullptr)
{
    messageBox(owner, u(text), caption ? u(caption) : QString());
}

// The first record (lowest number) whose account equals `account`, or 0.
int lookup(TableFile& table, const std::string& account)
{
    const int count = table.recordCount();
    for (int n = 1; n <= count; ++n) {
        table.goTo(n);
        if (table.read(Account) == account) return n;
    }
    return 0;
}

// Opens the table; the TableFile closes it on every way out.
bool openTable(TableFile& table, const std::string& path)
{
    return table.open(path, "pass", installSetting(install::UserTablePassword));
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

void sayHashFailed(QWidget* owner) { messageBox(owner, u(kHashFailedMessage), u("错误"), MsgButtons::Ok, MsgIcon::Warning); }

} // namespace

namespace secret {

std::optional<std::string> hash(const std::string& plain)
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) return std::nullopt;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return std::nullopt;
    return std::string(out);
}

bool isHash(const std::string& stored) { return stored.rfind("$argon2id$", 0) == 0; }

bool verify(const std::string& stored, const std::string& plain)
{
    if (!isHash(stored)) return stored == plain;   // an older table held the text itself
    if (sodium_init() < 0) return false;
    return crypto_pwhash_str_verify(stored.c_str(), plain.data(), plain.size()) == 0;
}

} // namespace secret

void showUserOutcome(QWidget* owner, const UserResult& outcome)
{
    if (outcome.message.empty()) return;
    messageBox(owner, QString::fromStdString(outcome.message), QString::fromStdString(outcome.caption), MsgButtons::Ok,
               outcome.icon == UserResult::Icon::Warning ? MsgIcon::Warning : MsgIcon::None);
}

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
    return TableFile::create(path,
                             {{"id", FieldType::Integer}, {"account", FieldType::Memo}, {"doctorName", FieldType::Memo},
                              {"password", FieldType::Memo}, {"hint", FieldType::Memo}},
                             password);
}

UserResult UserStore::checkLocalLogin(const std::string& account, const std::string& password)
{
    auto refused = [](std::string message, std::string caption = {}, UserField focus = UserField::None,
                      UserResult::Icon icon = UserResult::Icon::None) {
        UserResult r;
        r.message = std::move(message);
        r.caption = std::move(caption);
        r.focus = focus;
        r.icon = icon;
        return r;
    };
    // A table the installation's password does not open is as good as a missing one.
    TableFile table;
    if (!QFileInfo::exists(QString::fromStdString(m_path)) || !openTable(table, m_path))
        return refused(incompleteProgramMessage(), "错误", UserField::None, UserResult::Icon::Warning);
    if (account.empty()) return refused("登录账号不能为空！", "错误", UserField::Account);
    if (password.empty()) return refused("登录密码不能为空！", "错误", UserField::Password);
    if (!lookup(table, account)) return refused("没有此用户！");
    if (!verifyAndUpgrade(table, Password, password, m_hash)) return refused("密码错误！");
    UserResult r;
    r.ok = true;
    r.account = table.read(Account);
    r.doctorName = table.read(DoctorName);
    return r;
}

UserResult UserStore::addUser(const std::string& account, const std::string& doctorName, const std::string& password,
                              const std::string& repeat, const std::string& hint, QWidget* owner)
{
    UserResult r;
    TableFile table;
    if (!openTable(table, m_path)) {
        messageBox(owner, QString::fromStdString(incompleteProgramMessage()), u("错误"), MsgButtons::Ok, MsgIcon::Warning);
        return r;
    }
    if (lookup(table, account)) {
        say(owner, "登录ID已存在！");
        return r;
    }
    if (account.empty()) return say(owner, "登录ID不能为空！"), r;
    if (doctorName.empty()) return say(owner, "医师姓名不能为空！"), r;
    if (password.empty()) return say(owner, "密码不能为空！"), r;
    if (repeat.empty() || repeat != password) {
        say(owner, "重复密码不能为空并切要一致！");
        r.markRepeat = true;
        return r;
    }
    const char* done = "添加用户成功！\r\n请牢记您的密码与密码提示问题";
    if (hint.empty()) {
        if (messageBox(owner, u("密码提示未填写\r\n如果今后密码忘记，将不能找回密码！\r\n是否留空？"), u("提示"),
                       MsgButtons::YesNo) != MsgAnswer::Yes) {
            r.focus = UserField::Hint;
            return r;
        }
        done = "添加用户成功！";
    }
    const auto passwordHash = m_hash(password);
    const auto hintHash = passwordHash ? m_hash(hint) : std::nullopt;
    if (!passwordHash || !hintHash) {
        // Never an empty hash stored under a success message.
        sayHashFailed(owner);
        return r;
    }
    const int count = table.recordCount();
    const bool added = table.begin() && table.addBlank() && table.write(Id, std::to_string(count + 1)) &&
                       table.write(Account, account) && table.write(DoctorName, doctorName) &&
                       table.write(Password, *passwordHash) && table.write(Hint, *hintHash) && table.commit();
    if (!added) {
        table.rollback();
        sayNotStored(owner, m_path);
        return r;
    }
    say(owner, done, "恭喜");
    r.ok = true;
    return r;
}

namespace {

// The checks a new password passes in both the change and the recovery: not empty, and typed the
// same twice.  On failure the message is shown and `r` says where the focus goes.
bool newPasswordAccepted(const std::string& newPassword, const std::string& repeat, QWidget* owner, UserResult& r)
{
    if (newPassword.empty()) {
        say(owner, "新密码不能为空！");
        r.focus = UserField::NewPassword;
        return false;
    }
    if (repeat.empty() || repeat != newPassword) {
        say(owner, "重复新密码不能为空并切要一致！");
        r.markRepeat = true;
        r.focus = UserField::RepeatNewPassword;
        return false;
    }
    return true;
}

} // namespace

UserResult UserStore::changePassword(const std::string& account, const std::string& current,
                                     const std::string& newPassword, const std::string& repeat, QWidget* owner)
{
    UserResult r;
    TableFile table;
    if (!openTable(table, m_path) || !lookup(table, account)) {
        say(owner, "没有此用户！");
        return r;
    }
    if (!secret::verify(table.read(Password), current)) return say(owner, "用户原密码错误！"), r;
    if (!newPasswordAccepted(newPassword, repeat, owner, r)) return r;
    const auto hashed = m_hash(newPassword);
    if (!hashed) return sayHashFailed(owner), r;
    if (!table.write(Password, *hashed)) return sayNotStored(owner, m_path), r;
    say(owner, "用户密码修改成功！");
    r.ok = true;
    return r;
}

UserResult UserStore::recoverPassword(const std::string& account, const std::string& doctorName,
                                      const std::string& hint, const std::string& newPassword,
                                      const std::string& repeat, QWidget* owner)
{
    UserResult r;
    TableFile table;
    if (!openTable(table, m_path) || !lookup(table, account)) {
        say(owner, "没有此用户！");
        return r;
    }
    if (table.read(DoctorName) != doctorName) return say(owner, "医师姓名错误！"), r;
    const std::string storedHint = table.read(Hint);
    if (!secret::verify(storedHint, hint)) return say(owner, "提示问题错误！"), r;
    if (!newPasswordAccepted(newPassword, repeat, owner, r)) return r;
    const auto hashed = m_hash(newPassword);
    const auto hintHashed = !hashed || secret::isHash(storedHint) ? std::optional<std::string>(storedHint) : m_hash(hint);
    if (!hashed || !hintHashed) return sayHashFailed(owner), r;
    table.begin();
    bool written = table.write(Password, *hashed);
    if (written && !secret::isHash(storedHint)) written = table.write(Hint, *hintHashed);
    if (!written || !table.commit()) {
        table.rollback();
        sayNotStored(owner, m_path);
        return r;
    }
    say(owner, "用户重置密码成功！");
    r.ok = true;
    return r;
}

} // namespace ostrel
