/*
 * Serves the record templates from a shared PostgreSQL database while it answers, and from a
 * read-only local copy file while it does not. Each read first calls reachable(), which reconnects
 * only once the server check has answered; a lost connection seen by failed() sends the store
 * offline through goOffline(), which opens the copy if one exists. A CopyKeeper, on a detached
 * thread with its own connection, rewrites that copy after every connect and whenever the ids and
 * versions read by items() differ from those of the last copy written. Renames and removals carry
 * the version the caller saw, so a concurrent change is reported instead of overwritten, and
 * importRecords adds categories and then templates in one transaction.
 */
#include "record/SharedTemplateStore.h"

#include "db/Schema.h"

#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <sys/stat.h>

namespace ostrel {
namespace {

// Every row is laid out as ID, FID, name, these 18 texts, version; columns(), recordAt() and
// insertSql() all rely on it, so the version sits at column 3 + 18 = 21.
constexpr int kTextFields = 18;

std::string quoted(const char* name) { return std::string("\"") + name + "\""; }

// "ID", "FID", "模板名称", the 18 texts in field order, version.
const std::string& columns()
{
    // Built on the first call and reused afterwards.
    static const std::string list = [] {
        std::string s = "\"ID\", \"FID\", \"模板名称\"";
        for (int f = 1; f <= kTextFields; ++f) s += ", " + quoted(kTemplateFieldNames[f - 1]);
        return s + ", version";
    }();
    return list;
}

// Column indexes follow columns(): 0 ID, 1 FID, 2 name, 3 to 20 the texts, 21 version.
TemplateRecord recordAt(const PgResult& r, int row)
{
    TemplateRecord t;
    t.id = r.number(row, 0);
    t.fid = r.number(row, 1);
    t.name = r.text(row, 2);
    for (int f = 0; f < kTextFields; ++f) t.texts[f] = r.text(row, 3 + f);
    t.version = r.number(row, 3 + kTextFields);
    return t;
}

// INSERT of one record: $1 FID, $2 name, $3.. the 18 texts, then `extra` more placeholders.
std::string insertSql(const std::string& extraColumns = {}, const std::string& extraValues = {})
{
    // ID and version are not listed, so the table supplies them; with 18 texts the placeholders
    // run $1 to $20 and any extra value starts at $21, as importRecords() uses for its key.
    std::string sql = "INSERT INTO templates (\"FID\", \"模板名称\"";
    for (int f = 1; f <= kTextFields; ++f) sql += ", " + quoted(kTemplateFieldNames[f - 1]);
    sql += extraColumns + ") VALUES ($1, $2";
    for (int f = 1; f <= kTextFields; ++f) sql += ", $" + std::to_string(2 + f);
    return sql + extraValues + ")";
}

std::vector<PgParam> insertParams(const TemplateRecord& r)
{
    // Order must match insertSql(): FID, name, then the 18 texts, 20 values in all.
    std::vector<PgParam> p{r.fid, r.name};
    for (const std::string& text : r.texts) p.emplace_back(text);
    return p;
}

// Which records, at which versions: a copy taken with the same fingerprint holds the same records.
std::uint64_t fingerprint(const std::vector<TemplateItem>& items)
{
    // Each id and version is xored in and then multiplied, so both which rows and their versions
    // change the result; items() and takeCopy() both read rows ordered by ID, so equal tables give
    // equal fingerprints.
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    for (const TemplateItem& item : items) {
        mix(static_cast<std::uint64_t>(item.id));
        mix(static_cast<std::uint64_t>(item.version));
    }
    // Zero is reserved: refresh() reads 0 as "copy in any case" and run() reads it as a failed
    // copy, so a hash of 0 is moved to 1.
    return h == 0 ? 1 : h;
}

// The copy file's modification time in local time, "yyyy-mm-dd hh:mm"; empty when the file cannot
// be stat'ed.
std::string localTime(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    std::tm tm{};
    localtime_r(&st.st_mtime, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}

} // namespace

// Takes the local copy on a thread of its own, with a connection of its own, so that neither the
// tree nor the window waits for it.  The thread is never joined: the store's end does not wait
// on a server that hangs; it holds only this shared state.
class SharedTemplateStore::CopyKeeper : public std::enable_shared_from_this<CopyKeeper> {
public:
    CopyKeeper(std::string uri, std::string password, std::string path, int seconds)
        : m_uri(std::move(uri)), m_password(std::move(password)), m_path(std::move(path)), m_seconds(seconds)
    {
    }

    // A copy is due unless the last one written matched `seen` (0: due in any case).
    void refresh(std::uint64_t seen)
    {
        // Nothing is done when the last copy written already has this fingerprint.
        std::lock_guard lock(m_mutex);
        if (seen != 0 && seen == m_written) return;
        // A request during a running copy only sets m_again, so any number of them become one more
        // pass of run() rather than further threads.
        if (m_running) {
            m_again = true;
            return;
        }
        m_running = true;
        // The thread holds its own shared_ptr, so the keeper outlives the store if a copy is still
        // running when the store is destroyed.
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

    void wait()
    {
        std::unique_lock lock(m_mutex);
        // Returns only when no pass is left, including passes asked for while waiting.
        m_done.wait(lock, [this] { return !m_running; });
    }

private:
    void run()
    {
        for (;;) {
            // The copy is taken without the mutex, so refresh() and wait() do not block on the
            // network.
            const std::uint64_t written = takeCopy();
            std::lock_guard lock(m_mutex);
            // A failed copy leaves m_written as it was, so the next items() with a new fingerprint
            // still asks for a copy.
            if (written != 0) m_written = written;
            if (!m_again) {
                m_running = false;
                m_done.notify_all();
                return;
            }
            m_again = false;
        }
    }

    std::uint64_t takeCopy()
    {
        PgConnection db;
        if (!db.connect(m_uri, m_password, m_seconds)) return 0;
        const PgResult all = db.exec("SELECT " + columns() + " FROM templates ORDER BY \"ID\"");
        if (!all.ok()) return 0;
        std::vector<TemplateRecord> copy;
        std::vector<TemplateItem> items;
        copy.reserve(all.rows());
        for (int row = 0; row < all.rows(); ++row) {
            copy.push_back(recordAt(all, row));
            // Only id and version feed the fingerprint, so these items need no parent or name and
            // still match what items() computes for the same rows.
            items.push_back({copy.back().id, 0, {}, copy.back().version});
        }
        // Zero on any failure: connecting, reading, or writing the file.
        return LocalTemplateStore::writeCopy(m_path, copy) ? fingerprint(items) : 0;
    }

    const std::string m_uri;
    const std::string m_password;
    const std::string m_path;
    const int m_seconds;
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_running = false;
    bool m_again = false;
    std::uint64_t m_written = 0;
};

SharedTemplateStore::SharedTemplateStore(SharedStoreOptions options)
    : m_options(std::move(options)),
      m_check(m_options.uri, m_options.password, m_options.connectSeconds, m_options.retryAfter)
{
    m_keeper = std::make_shared<CopyKeeper>(m_options.uri, m_options.password, copyPath(), m_options.connectSeconds);
}

SharedTemplateStore::~SharedTemplateStore() = default;

void SharedTemplateStore::waitForCopy() { m_keeper->wait(); }

std::string SharedTemplateStore::copyPath() const
{
    return (std::filesystem::path(m_options.runFolder) / "mydata" / "muban-copy.edb").string();
}

bool SharedTemplateStore::open()
{
    // Opening counts as done when offline as long as a copy could be opened; false only when
    // neither exists.
    if (connectAndCopy()) return true;
    return m_copy != nullptr;
}

bool SharedTemplateStore::connectAndCopy()
{
    m_check.tried();
    if (!m_db.connect(m_options.uri, m_options.password, m_options.connectSeconds)) {
        // A server that is away is said briefly; one refused as untrusted, with the cause.
        goOffline(m_db.refusal().empty() ? "共享数据库无法连接" : "共享数据库无法连接：" + m_db.refusal());
        return false;
    }
    const SchemaCheck schema = bringSchemaUpToDate(m_db);
    if (!schema.ok) {
        // A connection whose schema cannot be brought up to date is closed, so queries never run
        // against it.
        m_db.close();
        goOffline(schema.message);
        return false;
    }
    // The copy is opened only while offline; it is replaced while closed, in a folder made here
    // (the worker that writes it makes none).
    std::error_code ec;
    // The error_code form keeps a failure here from throwing; the folder is needed before the
    // keeper writes into it.
    std::filesystem::create_directories(std::filesystem::path(m_options.runFolder) / "mydata", ec);
    // The copy is closed while online so the keeper can replace the file; the next goOffline()
    // opens it afresh and records the new file time.
    m_copy.reset();
    m_online = true;
    m_problem.clear();
    // Every successful connect forces a new copy, whatever the last fingerprint was.
    m_keeper->refresh(0);
    return true;
}

void SharedTemplateStore::goOffline(const std::string& why)
{
    m_online = false;
    m_problem = why;
    // An already open copy is kept, together with its time, for the whole offline spell; a copy
    // that fails to open leaves m_copy null and status() reports no copy.
    if (!m_copy && std::filesystem::exists(copyPath())) {
        m_copy = std::make_unique<LocalTemplateStore>();
        if (m_copy->openFile(copyPath())) m_copyTakenAt = localTime(copyPath());
        else m_copy.reset();
    }
}

bool SharedTemplateStore::reachable()
{
    if (m_online) return true;
    // While offline, reconnecting is tried only once the server check has answered; until then
    // calls answer from the copy without waiting on the network.
    return m_check.answered() && connectAndCopy();
}

void SharedTemplateStore::waitForServerCheck() { m_check.wait(); }

void SharedTemplateStore::failed(const PgResult& result)
{
    // A server that took longer than the deadline is away as well (the connection was dropped).
    if (result.connectionLost()) goOffline(result.timedOut() ? "共享数据库没有应答" : "共享数据库无法连接");
}

bool SharedTemplateStore::isOpen() const { return m_online || m_copy != nullptr; }

StoreStatus SharedTemplateStore::status()
{
    // Asking for the status can itself reconnect, so the reply reflects the server as of this
    // call; the flag is false only while online.
    reachable();
    if (m_online) return {false, "模板来自共享数据库"};
    if (!m_copy) return {true, m_problem + "，没有可用的模板副本"};
    return {true, m_problem + "，模板为只读副本（" + m_copyTakenAt + "）"};
}

int SharedTemplateStore::recordCount()
{
    if (reachable()) {
        const PgResult r = m_db.exec("SELECT count(*) FROM templates");
        if (r.ok()) return static_cast<int>(r.number(0, 0));
        failed(r);
    }
    return m_copy ? m_copy->recordCount() : 0;
}

std::vector<TemplateItem> SharedTemplateStore::items()
{
    if (reachable()) {
        const PgResult r = m_db.exec("SELECT \"ID\", \"FID\", \"模板名称\", version FROM templates ORDER BY \"ID\"");
        if (r.ok()) {
            std::vector<TemplateItem> out;
            out.reserve(r.rows());
            for (int row = 0; row < r.rows(); ++row)
                out.push_back({r.number(row, 0), r.number(row, 1), r.text(row, 2), r.number(row, 3)});
            // Something changed since the copy was taken: take it again, off this thread.
            m_keeper->refresh(fingerprint(out));
            return out;
        }
        failed(r);
    }
    return m_copy ? m_copy->items() : std::vector<TemplateItem>{};
}

std::vector<TemplateRecord> SharedTemplateStore::select(const std::string& where, const std::vector<PgParam>& params)
{
    std::vector<TemplateRecord> out;
    // `where` is inserted as text; the callers here pass only fixed clauses with values as
    // parameters. It does not check reachable() itself.
    const PgResult r = m_db.exec("SELECT " + columns() + " FROM templates " + where + " ORDER BY \"ID\"", params);
    if (!r.ok()) {
        failed(r);
        return out;
    }
    for (int row = 0; row < r.rows(); ++row) out.push_back(recordAt(r, row));
    return out;
}

std::vector<TemplateRecord> SharedTemplateStore::records()
{
    if (reachable()) {
        auto out = select("", {});
        // After a failed query the connection decides: lost means the copy answers, still online
        // means the empty result is returned.
        if (m_online) return out;
    }
    return m_copy ? m_copy->records() : std::vector<TemplateRecord>{};
}

bool SharedTemplateStore::nameTaken(std::string_view name)
{
    if (reachable()) {
        const PgResult r =
            m_db.exec("SELECT EXISTS (SELECT 1 FROM templates WHERE \"模板名称\" = $1)", {std::string(name)});
        // The EXISTS result arrives as text, "t" for true.
        if (r.ok()) return r.text(0, 0) == "t";
        failed(r);
    }
    return m_copy && m_copy->nameTaken(name);
}

bool SharedTemplateStore::insert(const TemplateRecord& record)
{
    // Writes go only to the shared database; while offline they fail and the copy is never
    // changed.
    if (!reachable()) return false;
    const PgResult r = m_db.exec(insertSql(), insertParams(record));
    if (!r.ok()) failed(r);
    return r.ok();
}

bool SharedTemplateStore::addCategory(const std::string& name)
{
    TemplateRecord category;
    // A category is a record whose system text holds kCategoryMark; its other fields stay as a
    // default TemplateRecord has them.
    category.text(F_属于系统) = kCategoryMark;
    category.name = name;
    return insert(category);
}

bool SharedTemplateStore::addTemplate(const TemplateRecord& record) { return insert(record); }

std::optional<TemplateRecord> SharedTemplateStore::recordById(std::int64_t id)
{
    if (reachable()) {
        auto found = select("WHERE \"ID\" = $1", {id});
        // Same rule as records(): an empty result while still online means no such ID, not a
        // fallback.
        if (m_online) return found.empty() ? std::nullopt : std::optional<TemplateRecord>(found.front());
    }
    return m_copy ? m_copy->recordById(id) : std::nullopt;
}

std::vector<TemplateRecord> SharedTemplateStore::recordsNamed(std::string_view name)
{
    if (reachable()) {
        auto found = select("WHERE \"模板名称\" = $1", {std::string(name)});
        if (m_online) return found;
    }
    return m_copy ? m_copy->recordsNamed(name) : std::vector<TemplateRecord>{};
}

StoreEdit SharedTemplateStore::edit(const std::string& sql, const std::vector<PgParam>& params, std::int64_t id)
{
    if (!reachable()) return StoreEdit::Refused;
    const PgResult r = m_db.exec(sql, params);
    if (!r.ok()) {
        failed(r);
        return StoreEdit::Refused;
    }
    if (r.affected() > 0) return StoreEdit::Done;
    // Nothing matched: the record is gone, or at another version than the one seen.
    const PgResult still = m_db.exec("SELECT 1 FROM templates WHERE \"ID\" = $1", {id});
    if (!still.ok()) {
        failed(still);
        return StoreEdit::Refused;
    }
    return still.rows() > 0 ? StoreEdit::Changed : StoreEdit::Missing;
}

StoreEdit SharedTemplateStore::rename(std::int64_t id, const std::string& name, std::int64_t seenVersion)
{
    // A seen version of 0 skips the version test; seen 3 against a row now at 4 updates nothing,
    // and edit() reports Changed.
    return edit("UPDATE templates SET \"模板名称\" = $2, version = version + 1 "
                "WHERE \"ID\" = $1 AND ($3 = 0 OR version = $3)",
                {id, name, seenVersion}, id);
}

StoreEdit SharedTemplateStore::remove(std::int64_t id, std::int64_t seenVersion)
{
    return edit("DELETE FROM templates WHERE \"ID\" = $1 AND ($2 = 0 OR version = $2)", {id, seenVersion}, id);
}

ImportCount SharedTemplateStore::importRecords(const std::vector<TemplateRecord>& records)
{
    ImportCount count;
    if (!reachable()) {
        count.error = m_problem;
        return count;
    }
    // Any failure rolls back the whole transaction and reports zero added and zero present, with
    // the server's message or the connection's.
    auto fail = [&](const PgResult& r) {
        count.error = r.error().empty() ? m_db.error() : r.error();
        m_db.rollback();
        failed(r);
        count.added = count.present = 0;
        return count;
    };
    if (!m_db.begin()) return fail(PgResult());
    // The transaction-level advisory lock makes concurrent imports wait for each other; it is
    // released at commit or rollback.
    const PgResult lock = m_db.exec("SELECT pg_advisory_xact_lock(7202602)");
    if (!lock.ok()) return fail(lock);
    // Categories first (a template may come before its category in the table), joined by name.
    std::map<std::int64_t, std::int64_t> newId;
    std::map<std::int64_t, std::string> categoryName;
    for (const TemplateRecord& c : records) {
        if (!c.isCategory()) continue;
        categoryName[c.id] = c.name;
        // An existing top-level record with the same name is reused, the lowest ID if several, so
        // importing a category twice adds nothing.
        const PgResult known = m_db.exec(
            "SELECT \"ID\" FROM templates WHERE \"FID\" = 0 AND \"模板名称\" = $1 ORDER BY \"ID\" LIMIT 1", {c.name});
        if (!known.ok()) return fail(known);
        if (known.rows() > 0) {
            newId[c.id] = known.number(0, 0);
            ++count.present;
            continue;
        }
        std::vector<PgParam> params = insertParams(c);
        // The key joins a "c" mark and the name with a separator character; the table stores its
        // md5 in import_key.
        params.emplace_back("c\x1f" + c.name);
        const PgResult made =
            m_db.exec(insertSql(", import_key", ", md5($21)") + " RETURNING \"ID\"", params);
        if (!made.ok()) return fail(made);
        newId[c.id] = made.number(0, 0);
        ++count.added;
    }
    for (const TemplateRecord& t : records) {
        if (t.isCategory()) continue;
        TemplateRecord moved = t;
        const auto parent = newId.find(t.fid);
        // A template whose category is gone stays a template (at the top of the tree).
        moved.fid = parent != newId.end() ? parent->second : -1;
        // The key covers the category name, the template name and all 18 texts, so the same
        // template under a same-named category imported again hits ON CONFLICT and counts as
        // present.
        std::string key = "t\x1f" + (parent != newId.end() ? categoryName[t.fid] : std::string()) + "\x1f" + t.name;
        for (const std::string& text : t.texts) key += "\x1f" + text;
        std::vector<PgParam> params = insertParams(moved);
        params.emplace_back(key);
        const PgResult made = m_db.exec(
            insertSql(", import_key", ", md5($21)") + " ON CONFLICT (import_key) DO NOTHING RETURNING \"ID\"", params);
        if (!made.ok()) return fail(made);
        // DO NOTHING returns no row on a conflict, so zero rows means already present.
        ++(made.rows() > 0 ? count.added : count.present);
    }
    if (!m_db.commit()) return fail(PgResult());
    // Success is set only after the commit has gone through.
    count.ok = true;
    return count;
}

} // namespace ostrel
