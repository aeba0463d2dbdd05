/*
 * Runs the shared-database command-line operations; each returns a MoveOutcome whose message is
 * shown to whoever ran it. Every operation reads the server address from data.ini and, when it is
 * empty, stops with the same kNoServer text before touching anything else. connectChecked connects
 * and runs the schema step, giving a reason or nothing. verifyArchive, verifyCopy and
 * archiveTrailOf work through it, while importRecords uses it only to explain an offline archive.
 * The two imports go through stores that open their own connections from options built from the
 * same settings. migrateDatabase connects by itself so that it can report the schema step in full.
 */
#include "record/MoveToServer.h"

#include "core/PdfCopyMark.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "db/ArchiveChain.h"
#include "db/Schema.h"
#include "db/SharedRecordArchive.h"
#include "record/LocalTemplateStore.h"
#include "record/SharedTemplateStore.h"

#include <filesystem>

#include <pwd.h>
#include <unistd.h>
#include <optional>

namespace ostrel {
namespace {

// "data.ini 的 [安装配置] 中没有设置 共享数据库"
const std::string kNoServer = "data.ini 的 [" + std::string(setting::SharedDatabase.section) + "] 中没有设置 " +
                              std::string(setting::SharedDatabase.key);

// A connection to the server data.ini names whose schema is the program's; the reason otherwise.
std::optional<std::string> connectChecked(PgConnection& db, const SettingsFile& settings)
{
    const std::string uri = settings.read(setting::SharedDatabase);
    // An empty address is refused before any connection is tried.
    if (uri.empty()) return kNoServer;
    if (!db.connect(uri, settings.read(setting::SharedDatabasePassword)))
        return "共享数据库无法连接：" + db.failureText();
    // The schema step runs on every checked connection, so a server whose schema step fails is
    // refused with that step's own message.
    const SchemaCheck schema = bringSchemaUpToDate(db);
    if (!schema.ok) return schema.message;
    return std::nullopt;
}

} // namespace

MoveOutcome importTemplates(const std::string& table, const std::string& runFolder, const SettingsFile& settings)
{
    const std::string uri = settings.read(setting::SharedDatabase);
    // The server setting is checked first, so a missing address is reported even when the table
    // file is also missing.
    if (uri.empty()) return {false, kNoServer};
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path read as "not found" instead of
    // throwing.
    if (!std::filesystem::is_regular_file(table, ec)) return {false, "找不到模板表 " + table};
    LocalTemplateStore source;
    if (!source.openFile(table)) return {false, table + " 不是模板表"};
    // All records are read from the local table before the server store is opened.
    const std::vector<TemplateRecord> records = source.records();

    SharedStoreOptions options;
    options.uri = uri;
    options.password = settings.read(setting::SharedDatabasePassword);
    options.runFolder = runFolder;
    SharedTemplateStore server(std::move(options));
    server.open();
    // An offline store gives its own status text as the reason.
    if (!server.online()) return {false, server.status().text};
    const ImportCount count = server.importRecords(records);
    // The copy is waited for before count.ok is looked at, so it is waited for whether or not the
    // import succeeded.
    server.waitForCopy();
    if (!count.ok) return {false, "模板移入失败：" + count.error};
    return {true, "模板移入共享数据库：新增 " + std::to_string(count.added) + " 个，已有 " +
                      std::to_string(count.present) + " 个"};
}

MoveOutcome importRecords(const std::string& runFolder, const SettingsFile& settings)
{
    const std::string uri = settings.read(setting::SharedDatabase);
    if (uri.empty()) return {false, kNoServer};
    // The local archive is moved into the SharedRecordArchive, which owns it from then on.
    auto local = std::make_unique<LocalRecordArchive>(runFolder, settings.read(setting::RecordTablePassword));
    if (!local->open()) return {false, "病历档案表无法打开"};
    SharedArchiveOptions options;
    options.uri = uri;
    options.password = settings.read(setting::SharedDatabasePassword);
    options.runFolder = runFolder;
    SharedRecordArchive archive(std::move(options), std::move(local));
    // The archive only says it is offline, so a separate connection is tried to find out why; if
    // that connection succeeds, the generic text is used.
    if (!archive.online()) {
        PgConnection db;
        return {false, connectChecked(db, settings).value_or("共享数据库无法连接")};
    }
    const SendCount count = archive.sendWaiting(true);
    // This tally is only used in the failure message.
    const std::string done = "已送出 " + std::to_string(count.sent) + " 份，已有 " + std::to_string(count.present) + " 份";
    if (count.ok) return {true, "病历移入共享数据库：新增 " + std::to_string(count.sent) + " 份，已有 " +
                                    std::to_string(count.present) + " 份"};
    // Every record left behind is named, with the reason, so that it can be looked after.
    std::string message = "病历移入未完成：" + done + "，尚余 " + std::to_string(count.waiting) + " 份未送出：";
    for (const UnsentRecord& u : count.unsent) {
        const ArchivedRecord& r = u.record;
        // One line per unsent record, for example "\n  <number> <name> <kind> <time>：<reason>",
        // with the detail added in brackets when there is one.
        message += "\n  " + r.inpatientNumber + " " + r.patientName + " " + r.kind + " " + r.writtenAt + "：" + u.reason;
        if (!u.detail.empty()) message += "（" + u.detail + "）";
    }
    return {false, message};
}

MoveOutcome migrateDatabase(const SettingsFile& settings)
{
    const std::string uri = settings.read(setting::SharedDatabase);
    if (uri.empty()) return {false, kNoServer};
    PgConnection db;
    if (!db.connect(uri, settings.read(setting::SharedDatabasePassword)))
        return {false, "共享数据库无法连接：" + db.failureText()};
    // connectChecked is not used here, so a schema failure still produces the full
    // migrationReport, and ok follows schema.ok.
    const SchemaCheck schema = bringSchemaUpToDate(db);
    return {schema.ok, migrationReport(schema)};
}

MoveOutcome verifyArchive(const std::string& runFolder, const SettingsFile& settings)
{
    PgConnection db;
    // A refused connection returns before the remembered head is read.
    if (const auto refused = connectChecked(db, settings)) return {false, *refused};
    const RememberedHead remembered(runFolder, settings.read(setting::RecordTablePassword));
    // The chain is checked starting from the head this run folder remembers.
    const ChainCheck check = verifyArchiveChain(db, remembered.load());
    // A clean check moves the remembered head on; a broken chain keeps the old one as evidence.
    if (check.ok() && check.head) remembered.save(*check.head);
    // The check leaves its trace, under the name of the system account that ran it.
    const passwd* account = ::getpwuid(::geteuid());
    // The event is noted whatever the check found; when getpwuid finds no account, only the bare
    // option name is recorded.
    noteArchiveEvent(db, 0, "核对档案", account ? std::string("--verify-archive ") + account->pw_name : "--verify-archive");
    std::string report = chainReport(check);
    // Only one trailing newline is dropped, so the message ends on the outcome line.
    if (!report.empty() && report.back() == '\n') report.pop_back();
    return {check.ok(), report};
}

MoveOutcome verifyCopy(const std::string& runFolder, const SettingsFile& settings, const std::string& copy)
{
    const auto bytes = readWholeFile(copy);
    if (!bytes) return {false, "文件无法读取：" + copy};
    const auto mark = readCopyMark(*bytes);
    // A copy naming a place in the chain is checked on the server: one that cannot be reached is
    // said as such, not as a copy the archive does not know.
    if (mark && mark->place.chained) {
        PgConnection db;
        if (const auto refused = connectChecked(db, settings)) return {false, *refused};
    }
    const auto archive = openRecordArchive(runFolder, settings);
    if (!archive) return {false, "病历档案无法打开"};
    // ok means the copy is archived; the check's message is passed on unchanged.
    const CopyCheck check = checkCopy(*archive, *bytes);
    return {check.archived, check.message};
}

MoveOutcome archiveTrailOf(const SettingsFile& settings, const std::string& number)
{
    PgConnection db;
    if (const auto refused = connectChecked(db, settings)) return {false, *refused};
    const auto lines = archiveTrail(db, number);
    // A failed read reports the connection's error. An empty result is not a failure.
    if (!lines) return {false, "病历档案的记录无法读取：" + db.error()};
    if (lines->empty()) return {true, "住院号 " + number + " 没有存档的病历"};
    std::string text;
    // Lines are joined with a newline between them: ["a","b"] gives "a\nb".
    for (const std::string& line : *lines) text += (text.empty() ? "" : "\n") + line;
    return {true, text};
}

} // namespace ostrel
