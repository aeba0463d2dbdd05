#include "db/SharedRecordArchive.h"

#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "db/ArchiveChain.h"
#include "db/Schema.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kShared = "shared:";
constexpr const char* kServerAway = "共享数据库无法连接";
constexpr const char* kServerRefused = "服务器拒绝写入";
constexpr const char* kFilesUnreadable = "病历文件无法读取";
// The sending thread's pause between two passes while records wait, at the least.
constexpr std::chrono::milliseconds kShortestPause{200};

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

bool fromDatabase(const ArchivedRecord& record) { return databaseId(record.documentFile) > 0; }

bool matches(const ArchivedRecord& r, const ArchiveQuery& q)
{
    const std::string day = r.writtenAt.substr(0, 10);
    return (q.name.empty() || r.patientName.find(q.name) != std::string::npos) &&
           (q.inpatientNumber.empty() || r.inpatientNumber.find(q.inpatientNumber) != std::string::npos) &&
           (q.fromDay.empty() || day >= q.fromDay) && (q.toDay.empty() || day <= q.toDay);
}

// The columns a listed record is read from, in the order recordOfRow reads them.
constexpr const char* kRecordColumns = "id, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\", \"病历文件\", "
                                       "\"PDF文件\", \"病历哈希\", \"PDF哈希\"";

ArchivedRecord recordOfRow(const PgResult& rows, int i)
{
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
    return r;
}

bool newerFirst(const ArchivedRecord& a, const ArchivedRecord& b)
{
    return a.writtenAt != b.writtenAt ? a.writtenAt > b.writtenAt : a.id > b.id;
}

// Which local records the server has taken: every ID up to `mark`, and those in `beyond` (taken
// while an older one still waited).  Kept in mydata/archive-sent as the mark on the first line and
// the IDs beyond it on the second; a file of an older program holds the first line only.
struct SentMarks {
    std::int64_t mark = 0;
    std::set<std::int64_t> beyond;

    bool taken(std::int64_t id) const { return id <= mark || beyond.count(id) > 0; }
    void take(std::int64_t id)
    {
        if (id <= mark) return;
        beyond.insert(id);
        while (!beyond.empty() && *beyond.begin() == mark + 1) {
            mark = *beyond.begin();
            beyond.erase(beyond.begin());
        }
    }
};

SentMarks readMarks(const std::string& path)
{
    SentMarks marks;
    const auto text = readWholeFile(path);
    if (!text) return marks;
    std::istringstream in(*text);
    std::string line;
    if (std::getline(in, line)) {
        try {
            marks.mark = std::stoll(line);
        } catch (...) {
            marks.mark = 0;
        }
    }
    if (std::getline(in, line)) {
        std::istringstream ids(line);
        for (std::int64_t id = 0; ids >> id;)
            if (id > marks.mark) marks.beyond.insert(id);
    }
    return marks;
}

bool writeMarks(const std::string& path, const SentMarks& marks)
{
    std::string text = std::to_string(marks.mark) + "\n";
    if (!marks.beyond.empty()) {
        for (const std::int64_t id : marks.beyond) text += std::to_string(id) + " ";
        text.back() = '\n';
    }
    return replaceFile(path, text);
}

// One send of a run folder's outbox at a time, across the objects and programs that use it.
class OutboxLock {
public:
    explicit OutboxLock(const std::string& path)
    {
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~OutboxLock()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    OutboxLock(const OutboxLock&) = delete;
    OutboxLock& operator=(const OutboxLock&) = delete;

private:
    int m_fd = -1;
};

} // namespace

std::string outboxText(const OutboxState& state)
{
    if (state.waiting <= 0) return {};
    return std::to_string(state.waiting) + " 份病历尚未存入共享数据库" + (state.reason.empty() ? "" : "：" + state.reason);
}

// Everything the archive holds lives here, shared with the sending thread, which may outlive the
// archive object by the length of one send.
struct SharedRecordArchive::Inner {
    Inner(SharedArchiveOptions o, std::unique_ptr<LocalRecordArchive> l)
        : options(std::move(o)), local(std::move(l)), remembered(options.runFolder, options.localPassword),
          check(options.uri, options.password, options.connectSeconds, options.retryAfter)
    {
    }

    SharedArchiveOptions options;
    std::unique_ptr<LocalRecordArchive> local;
    RememberedHead remembered;   // the chain's head as this workstation saw it last

    // The connection and every send.
    mutable std::mutex mutex;
    mutable PgConnection db;
    mutable bool online = false;
    mutable bool tried = false;
    mutable ServerCheck check;

    // The sending thread.
    mutable std::mutex stateMutex;
    mutable std::condition_variable changed;
    bool started = false;
    bool stop = false;
    bool wake = false;
    std::uint64_t asked = 0;      // passes asked for
    std::uint64_t finished = 0;   // the pass number the thread last finished
    OutboxState outbox;
    bool outboxKnown = false;
    std::function<void(const OutboxState&)> listener;
    mutable std::mutex takenMutex;
    std::function<void(const ArchivedRecord&)> takenListener;

    std::string marksPath() const { return (fs::path(options.runFolder) / "mydata" / "archive-sent").string(); }
    std::string lockPath() const { return marksPath() + ".lock"; }

    // Online: true.  Otherwise connects now when `mayWait` (a thread nobody waits on) or when
    // nothing was tried yet; else only after a check off this thread found the server answering.
    bool reachable(bool mayWait) const
    {
        if (online && db.connected()) return true;
        if (!mayWait && tried && !check.answered()) return false;
        tried = true;
        check.tried();
        online = db.connect(options.uri, options.password, options.connectSeconds) && bringSchemaUpToDate(db).ok;
        if (!online) db.close();
        return online;
    }

    // Why the server is not reached: away, or refused as untrusted with the cause.
    std::string awayReason() const
    {
        return db.refusal().empty() ? std::string(kServerAway) : std::string(kServerAway) + "：" + db.refusal();
    }

    void noteFailure(const PgResult& result) const
    {
        if (result.connectionLost()) online = false;
    }

    // Call with `mutex` held.
    SendCount send(bool everything, bool mayWait) const
    {
        SendCount count;
        OutboxLock lock(lockPath());
        SentMarks marks = readMarks(marksPath());
        const auto rows = local->rowsAfter(everything ? 0 : marks.mark);
        if (!rows) {
            count.tableRead = false;
            return count;
        }
        std::vector<ArchivedRecord> due;
        for (const ArchivedRecord& r : *rows)
            if (everything || !marks.taken(r.id)) due.push_back(r);
        count.waiting = static_cast<int>(due.size());
        if (due.empty()) {
            count.ok = true;
            return count;
        }
        if (!reachable(mayWait)) {
            for (const ArchivedRecord& r : due) count.unsent.push_back({r, awayReason(), db.error()});
            return count;
        }
        for (std::size_t i = 0; i < due.size(); ++i) {
            const ArchivedRecord& r = due[i];
            const auto document = readWholeFile(local->localPath(r, false));
            const auto pdf = readWholeFile(local->localPath(r, true));
            if (!document || !pdf) {
                count.unsent.push_back({r, kFilesUnreadable, local->localPath(r, document.has_value())});
                continue;
            }
            const std::string key = r.inpatientNumber + "\x1f" + r.kind + "\x1f" + r.writtenAt + "\x1f" + r.writtenBy +
                                    "\x1f" + r.documentHash + "\x1f" + r.pdfHash;
            const PgResult added = db.exec(
                "INSERT INTO records (record_key, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\","
                " \"病历文件\", \"PDF文件\", \"病历哈希\", \"PDF哈希\", document, pdf)"
                " VALUES (md5($1), $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12)"
                " ON CONFLICT (record_key) DO NOTHING",
                {key, r.inpatientNumber, r.patientName, r.kind, r.writtenAt, r.writtenBy, baseName(r.documentFile),
                 baseName(r.pdfFile), r.documentHash, r.pdfHash, PgParam::bytes(*document), PgParam::bytes(*pdf)});
            if (!added.ok()) {
                noteFailure(added);
                if (!added.connectionLost()) {
                    // This record is refused; the ones after it may still go.
                    count.unsent.push_back({r, kServerRefused, added.error()});
                    continue;
                }
                for (std::size_t k = i; k < due.size(); ++k) count.unsent.push_back({due[k], kServerAway, added.error()});
                break;
            }
            {
                std::lock_guard taken(takenMutex);
                if (takenListener) takenListener(r);
            }
            ++(added.affected() > 0 ? count.sent : count.present);
            --count.waiting;
            marks.take(r.id);
            writeMarks(marksPath(), marks);
        }
        count.ok = count.waiting == 0;
        rememberHead();
        return count;
    }

    // The workstation remembers the chain's head as it saw it after its own records went.
    void rememberHead() const
    {
        if (const auto head = currentChainHead(db)) remembered.save(*head);
    }

    static OutboxState stateOf(const SendCount& count)
    {
        OutboxState state;
        state.waiting = count.waiting;
        if (!count.tableRead) state.reason = "病历档案表无法读取";
        else if (!count.unsent.empty()) state.reason = count.unsent.front().reason;
        return state;
    }

    // Call with `stateMutex` held.
    void report(const OutboxState& state)
    {
        const bool news = !outboxKnown || !(state == outbox);
        outbox = state;
        outboxKnown = true;
        if (news && listener) listener(state);
    }

    void startSending(const std::shared_ptr<Inner>& self)
    {
        if (started) return;
        started = true;
        std::thread([self] {
            const auto pause = std::max(self->options.retryAfter, kShortestPause);
            // The remembered head's table is keyed now, before the first record waits for it.
            self->remembered.prepare();
            std::unique_lock lock(self->stateMutex);
            for (;;) {
                const auto due = [&self] { return self->stop || self->wake; };
                if (self->outbox.waiting > 0) self->changed.wait_for(lock, pause, due);
                else self->changed.wait(lock, due);
                if (self->stop) return;
                self->wake = false;
                const std::uint64_t pass = self->asked;
                lock.unlock();
                SendCount count;
                {
                    std::lock_guard send(self->mutex);
                    count = self->send(false, true);
                }
                lock.lock();
                self->finished = pass;
                self->report(stateOf(count));
                self->changed.notify_all();
            }
        }).detach();
    }

    // Call with `stateMutex` held.
    void askForPass()
    {
        ++asked;
        wake = true;
        changed.notify_all();
    }
};

SharedRecordArchive::SharedRecordArchive(SharedArchiveOptions options, std::unique_ptr<LocalRecordArchive> local)
    : m_inner(std::make_shared<Inner>(std::move(options), std::move(local)))
{
}

SharedRecordArchive::~SharedRecordArchive()
{
    std::lock_guard lock(m_inner->stateMutex);
    m_inner->stop = true;
    m_inner->listener = nullptr;
    m_inner->changed.notify_all();
    std::lock_guard taken(m_inner->takenMutex);
    m_inner->takenListener = nullptr;
}

bool SharedRecordArchive::open(bool forSearch) { return m_inner->local->open(forSearch); }

void SharedRecordArchive::waitForServerCheck() const { m_inner->check.wait(); }

bool SharedRecordArchive::online() const
{
    std::lock_guard lock(m_inner->mutex);
    return m_inner->reachable(false);
}

int SharedRecordArchive::waiting() const
{
    const SentMarks marks = readMarks(m_inner->marksPath());
    const auto rows = m_inner->local->rowsAfter(marks.mark);
    if (!rows) return 0;
    return static_cast<int>(std::count_if(rows->begin(), rows->end(), [&](const auto& r) { return !marks.taken(r.id); }));
}

std::optional<ArchivedRecord> SharedRecordArchive::add(const RecordToKeep& record)
{
    auto kept = m_inner->local->add(record);
    if (!kept) return kept;
    std::lock_guard lock(m_inner->stateMutex);
    m_inner->startSending(m_inner);
    m_inner->askForPass();
    return kept;
}

void SharedRecordArchive::watchOutbox(std::function<void(const OutboxState&)> changed)
{
    std::lock_guard lock(m_inner->stateMutex);
    m_inner->listener = std::move(changed);
    if (!m_inner->listener) return;
    if (m_inner->outboxKnown) m_inner->listener(m_inner->outbox);
    // What waited from an earlier day goes now.
    m_inner->startSending(m_inner);
    m_inner->askForPass();
}

void SharedRecordArchive::watchTaken(std::function<void(const ArchivedRecord&)> taken)
{
    std::lock_guard lock(m_inner->takenMutex);
    m_inner->takenListener = std::move(taken);
}

OutboxState SharedRecordArchive::outbox() const
{
    {
        std::lock_guard lock(m_inner->stateMutex);
        if (m_inner->outboxKnown) return m_inner->outbox;
    }
    return {waiting(), {}};
}

bool SharedRecordArchive::waitForSending(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_inner->stateMutex);
    const std::uint64_t wanted = m_inner->asked;
    if (!m_inner->started) return true;
    return m_inner->changed.wait_for(lock, limit, [&] { return m_inner->finished >= wanted; });
}

SendCount SharedRecordArchive::sendWaiting(bool everything)
{
    SendCount count;
    {
        std::lock_guard lock(m_inner->mutex);
        count = m_inner->send(everything, true);
    }
    std::lock_guard lock(m_inner->stateMutex);
    m_inner->report(Inner::stateOf(count));
    return count;
}

std::vector<ArchivedRecord> SharedRecordArchive::search(const ArchiveQuery& query) const
{
    std::lock_guard lock(m_inner->mutex);
    const Inner& in = *m_inner;
    if (!in.reachable(false)) return in.local->search(query);
    // What waited while the server was away goes first, so the server's answer holds it.
    in.send(false, false);
    // The statement is planned with its values, so an empty condition drops out before planning.
    // A name or number is looked up by its pieces in the index of schema 005 (which finds a
    // superset) and kept by strpos (the exact test, and the cheap one when the planner rather
    // walks the newest rows first); "<> 0" rather than "> 0" tells the planner that strpos
    // removes next to nothing beyond the pieces, so it estimates the matches from the pieces
    // alone.  Times and days compare as bytes, as the workstation's own archive compares them; a
    // time's day is its start, so ordering by the day first changes no order, and it is the form
    // that the index of day, time and ID gives without sorting.
    const PgResult rows = in.db.exec(
        std::string("SELECT ") + kRecordColumns + " FROM records"
        " WHERE ($1 = '' OR (archive_grams(\"姓名\") @> archive_pattern_grams($1) AND strpos(\"姓名\", $1) <> 0))"
        " AND ($2 = '' OR (archive_grams(\"住院号\") @> archive_pattern_grams($2) AND strpos(\"住院号\", $2) <> 0))"
        " AND ($3 = '' OR left(\"写成时间\", 10) COLLATE \"C\" >= $3)"
        " AND ($4 = '' OR left(\"写成时间\", 10) COLLATE \"C\" <= $4)"
        " ORDER BY left(\"写成时间\", 10) COLLATE \"C\" DESC, \"写成时间\" COLLATE \"C\" DESC, id DESC LIMIT $5",
        {query.name, query.inpatientNumber, query.fromDay, query.toDay,
         query.limit > 0 ? PgParam(static_cast<std::int64_t>(query.limit)) : PgParam::null()});
    if (!rows.ok()) {
        in.noteFailure(rows);
        return in.local->search(query);
    }
    std::vector<ArchivedRecord> out;
    for (int i = 0; i < rows.rows(); ++i) out.push_back(recordOfRow(rows, i));
    // This workstation's records that the server has not taken yet.
    const SentMarks marks = readMarks(in.marksPath());
    for (ArchivedRecord& r : in.local->search(query))
        if (!marks.taken(r.id) && matches(r, query)) out.push_back(std::move(r));
    std::stable_sort(out.begin(), out.end(), newerFirst);
    if (query.limit > 0 && out.size() > query.limit) out.resize(query.limit);
    return out;
}

void SharedRecordArchive::noteUse(const ArchivedRecord& record, const std::string& event, const std::string& user) const
{
    const std::int64_t id = databaseId(record.documentFile);
    if (id == 0) return m_inner->local->noteUse(record, event, user);
    std::lock_guard lock(m_inner->mutex);
    if (m_inner->reachable(false)) noteArchiveEvent(m_inner->db, id, event, user);
}

void SharedRecordArchive::noteCheck(const std::string& user) const
{
    std::lock_guard lock(m_inner->mutex);
    if (m_inner->reachable(false)) noteArchiveEvent(m_inner->db, 0, "核对档案", user);
}

std::vector<std::string> SharedRecordArchive::trailOf(const ArchivedRecord& record) const
{
    const std::int64_t id = databaseId(record.documentFile);
    if (id == 0) return m_inner->local->trailOf(record);
    std::lock_guard lock(m_inner->mutex);
    if (!m_inner->reachable(false)) return {};
    return recordTrail(m_inner->db, id).value_or(std::vector<std::string>{});
}

std::optional<ArchivePlace> SharedRecordArchive::placeOf(const ArchivedRecord& record) const
{
    const std::int64_t id = databaseId(record.documentFile);
    if (id == 0) return m_inner->local->placeOf(record);
    std::lock_guard lock(m_inner->mutex);
    if (!m_inner->reachable(false)) return std::nullopt;
    const PgResult r = m_inner->db.exec("SELECT chain_position, chain_hash FROM records WHERE id = $1", {id});
    if (!r.ok() || r.rows() != 1) {
        m_inner->noteFailure(r);
        return std::nullopt;
    }
    return ArchivePlace{true, r.number(0, 0), r.text(0, 1)};
}

std::optional<ArchivedRecord> SharedRecordArchive::recordAt(const ArchivePlace& place) const
{
    if (!place.chained) return m_inner->local->recordAt(place);
    std::lock_guard lock(m_inner->mutex);
    if (!m_inner->reachable(false)) return std::nullopt;
    const PgResult r = m_inner->db.exec(std::string("SELECT ") + kRecordColumns + " FROM records WHERE chain_position = $1",
                                        {place.number});
    if (!r.ok() || r.rows() != 1) {
        m_inner->noteFailure(r);
        return std::nullopt;
    }
    return recordOfRow(r, 0);
}

ArchiveCheck SharedRecordArchive::checkArchive() const
{
    ArchiveCheck check;
    std::lock_guard lock(m_inner->mutex);
    const Inner& in = *m_inner;
    if (!in.reachable(false)) {
        check.report = in.awayReason() + "，无法核对";
        return check;
    }
    const ChainCheck chain = verifyArchiveChain(in.db, in.remembered.load());
    if (chain.ok() && chain.head) in.remembered.save(*chain.head);
    check.ok = chain.ok();
    check.report = chainReport(chain);
    if (!check.report.empty() && check.report.back() == '\n') check.report.pop_back();
    return check;
}

bool SharedRecordArchive::checkFetches(const ArchivedRecord& record) const { return fromDatabase(record); }

VerifiedFile SharedRecordArchive::readVerified(const ArchivedRecord& record, bool pdf) const
{
    const std::int64_t id = databaseId(pdf ? record.pdfFile : record.documentFile);
    if (id == 0) return m_inner->local->readVerified(record, pdf);
    VerifiedFile file;
    std::lock_guard lock(m_inner->mutex);
    const Inner& in = *m_inner;
    if (!in.reachable(false)) return file;
    const PgResult r = in.db.exec(pdf ? "SELECT pdf FROM records WHERE id = $1" : "SELECT document FROM records WHERE id = $1",
                                  {id});
    if (!r.ok() || r.rows() == 0) {
        in.noteFailure(r);
        return file;
    }
    std::string bytes = r.bytes(0, 0);
    file.state = bytesHash(bytes) == (pdf ? record.pdfHash : record.documentHash) ? KeptFileState::Intact
                                                                                  : KeptFileState::Changed;
    if (file.state == KeptFileState::Intact) file.bytes = std::move(bytes);
    return file;
}

std::string SharedRecordArchive::localPath(const ArchivedRecord& record, bool pdf) const
{
    const std::int64_t id = databaseId(pdf ? record.pdfFile : record.documentFile);
    if (id == 0) return m_inner->local->localPath(record, pdf);
    const VerifiedFile file = readVerified(record, pdf);
    if (file.state != KeptFileState::Intact) return {};
    // The stored name is outside text: only its safe form makes the path.
    const std::string stem = fs::path(baseName(pdf ? record.pdfFile : record.documentFile)).stem().string();
    const fs::path target = fs::path(m_inner->options.runFolder) / "records" / "shared" / std::to_string(id) /
                            (safeFileNamePart(stem, 96) + (pdf ? ".pdf" : ".doc"));
    return replaceFile(target.string(), file.bytes) ? target.string() : std::string();
}

KeptFileState SharedRecordArchive::verify(const ArchivedRecord& record, bool pdf) const
{
    return readVerified(record, pdf).state;
}

std::unique_ptr<RecordArchive> openRecordArchive(const std::string& runFolder, const SettingsFile& settings,
                                                 bool forSearch)
{
    auto local = std::make_unique<LocalRecordArchive>(runFolder, settings.read(setting::RecordTablePassword));
    if (!local->open(forSearch)) return nullptr;
    const std::string uri = settings.read(setting::SharedDatabase);
    if (uri.empty()) return local;
    SharedArchiveOptions options;
    options.uri = uri;
    options.password = settings.read(setting::SharedDatabasePassword);
    options.runFolder = runFolder;
    options.localPassword = settings.read(setting::RecordTablePassword);
    return std::make_unique<SharedRecordArchive>(std::move(options), std::move(local));
}

} // namespace ostrel
