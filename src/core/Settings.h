#pragma once
// Every key of data.ini, defined once: section, name, default and type (core/SettingKey.h).  Code
// reads and writes data.ini through these definitions (SettingsFile), never by spelling a section
// or a key, so a misspelt key does not compile.  The stored texts are the ones data.ini has always
// held; a number or an edition that a rule reads in its own way names the rule here.
#include "core/SettingKey.h"

#include <array>

namespace ostrel::setting {

inline constexpr std::string_view kSoftware = "软件配置";
inline constexpr std::string_view kHospital = "医院基本信息";
inline constexpr std::string_view kPatient = "病人基本信息";
inline constexpr std::string_view kCompensation = "补偿信息";
inline constexpr std::string_view kInstall = "安装配置";

// ---- 软件配置: the program's own state -------------------------------------------------------------

// "1" until the first login has shown the first-run steps, then "0" (LoginRules::firstRun).
inline constexpr NumberKey FirstRun{kSoftware, "首次"};
// "0" the health-network edition, anything else (absent too) the local one (BasicSettingsRule).
inline constexpr NumberKey Edition{kSoftware, "网络版", 1};
// The visual style 0..3 (BasicSettingsRule::styleIndex).
inline constexpr NumberKey Style{kSoftware, "风格"};
// The version installed, as the updater compares it.
inline constexpr TextKey InstalledVersion{kSoftware, "软件版本", "1.0.0.0"};
// The record writer's two check boxes ("入院记录", "出院记录") and the place it opened at last
// (keptPlace).
inline constexpr SwitchKey WriteAdmission{kSoftware, "写入院"};
inline constexpr SwitchKey WriteDischarge{kSoftware, "写出院"};
inline constexpr NumberKey WriterLeft{kSoftware, "病历书写_左边"};
inline constexpr NumberKey WriterTop{kSoftware, "病历书写_顶边"};

// ---- 医院基本信息 ----------------------------------------------------------------------------------

inline constexpr TextKey HospitalName{kHospital, "医院名称"};
// The invoice reports' serial boxes and the inpatient report's category (an item position).
inline constexpr TextKey InpatientFirstSerial{kHospital, "起始发票业务流水号"};
inline constexpr TextKey InpatientLastSerial{kHospital, "结束发票业务流水号"};
inline constexpr TextKey OutpatientFirstSerial{kHospital, "门诊起始发票业务流水号"};
inline constexpr TextKey OutpatientLastSerial{kHospital, "门诊结束发票业务流水号"};
inline constexpr NumberKey MedicalCategory{kHospital, "医疗类别"};

// ---- 病人基本信息: the last patient of the record writer's panel ---------------------------------

namespace patient {
inline constexpr TextKey InpatientNumber{kPatient, "住院号"};
inline constexpr TextKey Name{kPatient, "姓名"};
inline constexpr TextKey Age{kPatient, "年龄"};
inline constexpr TextKey Occupation{kPatient, "职业"};
inline constexpr TextKey MaritalStatus{kPatient, "婚姻"};
inline constexpr TextKey Nation{kPatient, "民族"};
inline constexpr TextKey Birthplace{kPatient, "出生地"};
inline constexpr TextKey HistoryNarrator{kPatient, "病史陈述者"};
inline constexpr TextKey BedNumber{kPatient, "床号"};
inline constexpr TextKey AdmissionTime{kPatient, "入院时间"};
inline constexpr TextKey RecordTime{kPatient, "记录时间"};
inline constexpr TextKey DischargeTime{kPatient, "出院时间"};
inline constexpr TextKey DaysInHospital{kPatient, "住院天数"};
// The sex box's item position (-1 none).
inline constexpr NumberKey Sex{kPatient, "性别"};
} // namespace patient

// ---- 补偿信息: the insurance's compensation sheets ------------------------------------------------

// Per kind of sheet: its name and three column numbers counted from 1.
struct CompensationSheet {
    TextKey sheet, name, total, amount;
};
inline constexpr CompensationSheet InpatientCompensation{
    {kCompensation, "补偿表名"}, {kCompensation, "姓名位置列"}, {kCompensation, "住院总费用列"}, {kCompensation, "补偿费用列"}};
inline constexpr CompensationSheet OutpatientCompensation{{kCompensation, "门诊补偿表名"},
                                                          {kCompensation, "门诊姓名位置列"},
                                                          {kCompensation, "门诊总费用列"},
                                                          {kCompensation, "门诊补偿费用列"}};
inline constexpr CompensationSheet AssistanceCompensation{{kCompensation, "医疗帮扶表名"},
                                                          {kCompensation, "帮扶姓名位置列"},
                                                          {kCompensation, "帮扶住院总费用列"},
                                                          {kCompensation, "帮扶费用列"}};
// The twelve column settings in the order the settings page and the served file have them:
// inpatient, outpatient, assistance.
inline constexpr std::array<TextKey, 12> CompensationColumns = {
    InpatientCompensation.sheet,  InpatientCompensation.name,  InpatientCompensation.total,  InpatientCompensation.amount,
    OutpatientCompensation.sheet, OutpatientCompensation.name, OutpatientCompensation.total, OutpatientCompensation.amount,
    AssistanceCompensation.sheet, AssistanceCompensation.name, AssistanceCompensation.total, AssistanceCompensation.amount,
};
// The columns follow the maker's served file (/tovk/peizhi.txt) at each start.
inline constexpr SwitchKey AutoSyncNetworkConfig{kCompensation, "自动同步网络配置"};
// The clerk's tolerance for the near-total suggestion (empty or not a number: 0, off).
inline constexpr TextKey CheckTolerance{kCompensation, "核对容差"};

// ---- 安装配置: what the hospital or the maker sets for one installation ---------------------------
// The non-secret keys have defaults, written when absent (ensureInstallSettings).  Table passwords
// and the update signing key have none: the user and sales table passwords and the signing key come
// with the shipped data.ini; the record tables' key ships nowhere, the first start makes one for the
// installation (app/RecordTableKey.h).

inline constexpr TextKey HisHost{kInstall, "HIS主机", "127.0.0.1"};                        // the county HIS (port 8888)
inline constexpr TextKey UpdateServer{kInstall, "更新服务器", "http://127.0.0.1:8888"};     // files under /tovk/
inline constexpr TextKey ProbeHost{kInstall, "探测主机", "127.0.0.1"};                      // the connectivity probe
inline constexpr TextKey MakerWeb{kInstall, "官网地址", "http://127.0.0.1:8888/tovk/index.html"};
inline constexpr TextKey ChatGroup{kInstall, "交流群地址", "http://127.0.0.1:8888/tovk/group.html"};
inline constexpr TextKey OfficeDownload{kInstall, "办公软件下载地址", "https://www.libreoffice.org/download/"};
inline constexpr TextKey OfficeProgram{kInstall, "办公软件程序", "/usr/lib/libreoffice/program/soffice"};
inline constexpr TextKey UserTablePassword{kInstall, "用户表密码"};      // mydata/pass.dat
inline constexpr TextKey SalesTablePassword{kInstall, "销售表密码"};     // the daily sales tables
// mydata/archive.edb, draft.edb, archive-head.edb; made at the first start
inline constexpr TextKey RecordTablePassword{kInstall, "病历表密码"};
inline constexpr TextKey UpdatePublicKey{kInstall, "更新公钥"};          // Ed25519 public key, hex
inline constexpr TextKey CaFile{kInstall, "CA文件"};                     // extra CA bundle for TLS peers
// Command lines of the helper programs.
inline constexpr TextKey Calculator{kInstall, "计算器", "gnome-calculator"};
inline constexpr TextKey Notepad{kInstall, "记事本", "gedit"};
inline constexpr TextKey RemoteDesktop{kInstall, "远程桌面", "remmina"};
// HIS requests kept in flight by long fetches (requestsInFlight()).
inline constexpr NumberKey RequestsInFlight{kInstall, "同时请求数", 8};
// The hospital's shared database for templates and records: a libpq URI such as
// "postgresql://ostrel@10.0.0.5:5432/ostrel" (empty: the workstation's own tables), and its password.
inline constexpr TextKey SharedDatabase{kInstall, "共享数据库"};
inline constexpr TextKey SharedDatabasePassword{kInstall, "共享数据库密码"};
// Off: the first start of an unpacked archive adds no menu entry.
inline constexpr SwitchKey DesktopEntry{kInstall, "桌面入口", true};

} // namespace ostrel::setting
