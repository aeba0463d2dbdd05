#pragma once
// Values the hospital or the maker sets for one installation.  They live in data.ini, section
// "安装配置"; ensureInstallSettings() writes the non-secret defaults when a key is absent.  Table
// passwords and the update signing key have no default in code: the user and sales table passwords
// and the signing key come with the shipped data.ini; the record tables' key ships nowhere, the first
// start makes one for the installation (app/RecordTableKey.h).
#include <string>

namespace ostrel {

inline constexpr const char* kInstallSection = "安装配置";

namespace install {
inline constexpr const char* HisHost = "HIS主机";              // host name of the county HIS (port 8888)
inline constexpr const char* UpdateServer = "更新服务器";      // e.g. "http://127.0.0.1:8888" (files under /tovk/)
inline constexpr const char* ProbeHost = "探测主机";           // host of the connectivity probe
inline constexpr const char* MakerWeb = "官网地址";
inline constexpr const char* ChatGroup = "交流群地址";
inline constexpr const char* OfficeDownload = "办公软件下载地址";
inline constexpr const char* OfficeProgram = "办公软件程序";      // launcher of the office suite (soffice)
inline constexpr const char* UserTablePassword = "用户表密码";  // mydata/pass.dat
inline constexpr const char* SalesTablePassword = "销售表密码"; // daily sales tables
inline constexpr const char* RecordTablePassword = "病历表密码"; // mydata/archive.edb, draft.edb, archive-head.edb; made at first start
inline constexpr const char* UpdatePublicKey = "更新公钥";      // Ed25519 public key, hex
inline constexpr const char* CaFile = "CA文件";                  // extra CA bundle for TLS peers
inline constexpr const char* Calculator = "计算器";              // command lines of the helper programs
inline constexpr const char* Notepad = "记事本";
inline constexpr const char* RemoteDesktop = "远程桌面";
inline constexpr const char* RequestsInFlight = "同时请求数";    // HIS requests kept in flight by long fetches
// The hospital's shared database for templates and records: a libpq URI such as
// "postgresql://ostrel@10.0.0.5:5432/ostrel" (empty: the workstation's own tables), and its password.
inline constexpr const char* SharedDatabase = "共享数据库";
inline constexpr const char* SharedDatabasePassword = "共享数据库密码";
inline constexpr const char* DesktopEntry = "桌面入口";          // "假": the first start of an unpacked archive adds no menu entry
} // namespace install

// readSetting("安装配置", key), with the built-in default of a non-secret key when the value is empty.
std::string installSetting(const char* key);
// Writes the defaults of absent non-secret keys into data.ini.
void ensureInstallSettings();
// "http://" + HIS host + ":8888"
std::string hisBase();
// Update server address without a trailing slash.
std::string updateServer();
// How many HIS requests a long fetch (invoice reports, in-ward queries) keeps in flight: 1..32,
// 8 when the setting is absent or not a number.
int requestsInFlight();

} // namespace ostrel
