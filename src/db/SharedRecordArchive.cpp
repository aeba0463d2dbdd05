#include "db/SharedRecordArchive.h"

#include "core/InstallSettings.h"
#include "core/SettingsFile.h"
#include "db/Schema.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShared = "shared:";

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

bool writeFileAtOnce(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const fs::path fresh = path.string() + ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            fs::remove(fresh, ec);
            return false;
        }
    }
    fs::rename(fresh, path, ec);
    return !ec;
}

std::string baseName(const std::string& path) { return fs::path(path).filename().string(); }

// "shared:<id>/<name>" -> id; 0 for a local file.
std::int64_t databaseId(const std::string& file)
{
    if (file.rfind(kShared, 0) != 0) return 0;
    try {
        return std::stoll(file.substr(std::string(kShared).size()));
    } catch (...) {
        return 0;
    }
}

bool matches(const ArchivedRecord& r, const ArchiveQuery& q)
{
    const std::string day = r.writtenAt.substr(0, 10);
    return (q.name.empty() || r.patientName.find(q.name) != std::string::npos) &&
           (q.inpatientNumber.empty() || r.inpatientNumber.find(q.inpatientNumber) != std::string::npos) &&
           (q.fromDay.empty() || day >= q.fromDay) && (q.toDay.empty() || day <= q.toDay);
}

bool newerFirst(const ArchivedRecord& a, const ArchivedRecord& b)
{
    return a.writtenAt != b.writtenAt ? a.writtenAt > b.writtenAt : a.id > b.id;
}

} // namespace

SharedRecordArchive::SharedRecordArchive(SharedArchiveOptions options, std::unique_ptr<LocalRecordArchive> local)
    : m_options(std::move(options)), m_local(std::move(local)),
      m_check(m_options.uri, m_options.password, m_options.connectSeconds, m_options.retryAfter)
{
}

SharedRecordArchive::~SharedRecordArchive() = default;

bool SharedRecordArchive::fromDatabase(const ArchivedRecord& record) { return databaseId(record.documentFile) > 0; }

bool SharedRecordArchive::reachable() const
{
    if (m_online && m_db.connected()) return true;
    // The first use connects at once; after a failure the server is asked again off this thread.
    if (m_tried && !m_check.answered()) return false;
    m_tried = true;
    m_check.tried();
    m_online = m_db.connect(m_options.uri, m_options.password, m_options.connectSeconds) &&
               bringSchemaUpToDate(m_db).ok;
    if (!m_online) m_db.close();
    return m_online;
}

void SharedRecordArchive::waitForServerCheck() const { m_check.wait(); }

bool SharedRecordArchive::online() const
{
    std::lock_guard lock(m_mutex);
    return reachable();
}

std::int64_t SharedRecordArchive::sentMark() const
{
    const auto text = readFile((fs::path(m_options.runFolder) / "mydata" / "archive-sent").string());
    if (!text) return 0;
    try {
        return std::stoll(*text);
    } catch (...) {
        return 0;
    }
}

void SharedRecordArchive::setSentMark(std::int64_t id) const
{
    writeFileAtOnce(fs::path(m_options.runFolder) / "mydata" / "archive-sent", std::to_string(id) + "\n");
}

int SharedRecordArchive::waiting() const
{
    std::lock_guard lock(m_mutex);
    const std::int64_t mark = sentMark();
    int n = 0;
    for (const ArchivedRecord& r : m_local->search({}))
        if (r.id > mark) ++n;
    return n;
}

std::optional<ArchivedRecord> SharedRecordArchive::add(const RecordToKeep& record)
{
    auto kept = m_local->add(record);
    if (!kept) return kept;
    std::lock_guard lock(m_mutex);
    sendLocked(false);
    return kept;
}

SendCount SharedRecordArchive::sendWaiting(bool everything)
{
    std::lock_guard lock(m_mutex);
    return sendLocked(everything);
}

SendCount SharedRecordArchive::sendLocked(bool everything) const
{
    SendCount count;
    const std::int64_t mark = everything ? 0 : sentMark();
    std::vector<ArchivedRecord> due;
    for (ArchivedRecord& r : m_local->search({}))
        if (r.id > mark) due.push_back(std::move(r));
    std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    count.waiting = static_cast<int>(due.size());
    if (due.empty()) {
        count.ok = true;
        return count;
    }
    if (!reachable()) return count;
    std::int64_t stored = sentMark();
    for (const ArchivedRecord& r : due) {
        const auto document = readFile(m_local->localPath(r, false));
        const auto pdf = readFile(m_local->localPath(r, true));
        if (document && pdf) {
            const std::string key = r.inpatientNumber + "\x1f" + r.kind + "\x1f" + r.writtenAt + "\x1f" + r.writtenBy +
                                    "\x1f" + r.documentHash + "\x1f" + r.pdfHash;
            const PgResult added = m_db.exec(
                "INSERT INTO records (record_key, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\","
                " \"病历文件\", \"PDF文件\", \"病历哈希\", \"PDF哈希\", document, pdf)"
                " VALUES (md5($1), $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
                " ON CONFLICT (record_key) DO NOTHING",
                {key, r.inpatientNumber, r.patientName, r.kind, r.writtenAt, r.writtenBy, baseName(r.documentFile),
                 baseName(r.pdfFile), r.documentHash, r.pdfHash, PgParam::bytes(*document), PgParam::bytes(*pdf)});
            if (!added.ok()) {
                if (added.connectionLost()) m_online = false;
                break;   // kept in order: the rest waits for the next try
            }
            ++(added.affected() > 0 ? count.sent : count.present);
        }
        // A record whose kept files are gone locally cannot be sent; the local archive shows it
        // as missing.
        --count.waiting;
        if (r.id > stored) {
            stored = r.id;
            setSentMark(stored);
        }
    }
    count.ok = count.waiting == 0;
    return count;
}

std::vector<ArchivedRecord> SharedRecordArchive::search(const ArchiveQuery& query) const
{
    std::lock_guard lock(m_mutex);
    if (!reachable()) return m_local->search(query);
    // What waited while the server was away goes first, so the server's answer holds it.
    sendLocked(false);
    const PgResult rows = m_db.exec(
        "SELECT id, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\", \"病历文件\", \"PDF文件\","
        " \"病历哈希\", \"PDF哈希\" FROM records"
        " WHERE ($1 = '' OR strpos(\"姓名\", $1) > 0) AND ($2 = '' OR strpos(\"住院号\", $2) > 0)"
        " AND ($3 = '' OR left(\"写成时间\", 10) >= $3) AND ($4 = '' OR left(\"写成时间\", 10) <= $4)"
        " ORDER BY \"写成时间\" DESC, id DESC LIMIT $5",
        {query.name, query.inpatientNumber, query.fromDay, query.toDay,
         query.limit > 0 ? PgParam(static_cast<std::int64_t>(query.limit)) : PgParam::null()});
    if (!rows.ok()) {
        if (rows.connectionLost()) m_online = false;
        return m_local->search(query);
    }
    std::vector<ArchivedRecord> out;
    for (int i = 0; i < rows.rows(); ++i) {
        ArchivedRecord r;
        r.id = rows.number(i, 0);
        r.inpatientNumber = rows.text(i, 1);
        r.patientName = rows.text(i, 2);
        r.kind = rows.text(i, 3);
        r.writtenAt = rows.text(i, 4);
        r.writtenBy = rows.text(i, 5);
        const std::string prefix = kShared + std::to_string(r.id) + "/";
        r.documentFile = prefix + rows.text(i, 6);
        r.pdfFile = prefix + rows.text(i, 7);
        r.documentHash = rows.text(i, 8);
        r.pdfHash = rows.text(i, 9);
        out.push_back(std::move(r));
    }
    // This workstation's records that the server has not taken yet.
    const std::int64_t mark = sentMark();
    for (ArchivedRecord& r : m_local->search(query))
        if (r.id > mark && matches(r, query)) out.push_back(std::move(r));
    std::stable_sort(out.begin(), out.end(), newerFirst);
    if (query.limit > 0 && out.size() > query.limit) out.resize(query.limit);
    return out;
}

std::string SharedRecordArchive::localPath(const ArchivedRecord& record, bool pdf) const
{
    const std::int64_t id = databaseId(pdf ? record.pdfFile : record.documentFile);
    if (id == 0) return m_local->localPath(record, pdf);
    std::lock_guard lock(m_mutex);
    if (!reachable()) return {};
    const PgResult r = m_db.exec(pdf ? "SELECT pdf FROM records WHERE id = $1" : "SELECT document FROM records WHERE id = $1",
                                 {id});
    if (!r.ok() || r.rows() == 0) {
        if (r.connectionLost()) m_online = false;
        return {};
    }
    // The stored name is outside text: only its safe form makes the path.
    std::string stem = fs::path(baseName(pdf ? record.pdfFile : record.documentFile)).stem().string();
    const fs::path target = fs::path(m_options.runFolder) / "records" / "shared" / std::to_string(id) /
                            (safeFileNamePart(stem, 96) + (pdf ? ".pdf" : ".doc"));
    return writeFileAtOnce(target, r.bytes(0, 0)) ? target.string() : std::string();
}

KeptFileState SharedRecordArchive::verify(const ArchivedRecord& record, bool pdf) const
{
    if (!fromDatabase(record)) return m_local->verify(record, pdf);
    const std::string path = localPath(record, pdf);
    if (path.empty()) return KeptFileState::Missing;
    return fileHash(path) == (pdf ? record.pdfHash : record.documentHash) ? KeptFileState::Intact
                                                                          : KeptFileState::Changed;
}

std::unique_ptr<RecordArchive> openRecordArchive(const std::string& runFolder, const SettingsFile& settings,
                                                 bool forSearch)
{
    auto local = std::make_unique<LocalRecordArchive>(runFolder, settings.read(kInstallSection, install::RecordTablePassword));
    if (!local->open(forSearch)) return nullptr;
    const std::string uri = settings.read(kInstallSection, install::SharedDatabase);
    if (uri.empty()) return local;
    SharedArchiveOptions options;
    options.uri = uri;
    options.password = settings.read(kInstallSection, install::SharedDatabasePassword);
    options.runFolder = runFolder;
    return std::make_unique<SharedRecordArchive>(std::move(options), std::move(local));
}

} // namespace ostrel
