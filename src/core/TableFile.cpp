/*
 * Stores record tables in SQLite files, optionally keyed with sqlite3_key. Each file has a
 * "fields" table of numbered, typed field definitions and a "records" table whose rec column
 * numbers records from 1, with a flag that marks a record as deleted without removing it. A
 * TableFile keeps open tables by name with one of them current; every navigation, read and write
 * acts on the current one, and failures leave a message in m_lastError. Each Table keeps prepared
 * statements, a position in 1..count+1, a cached count and a block of up to 64 rows, which its own
 * changes clear. purge rewrites the unmarked records under new numbers and vacuums; begin, commit
 * and rollback wrap changes in one explicit transaction per table.
 */
#include "core/TableFile.h"

#include "core/Gbk.h"
#include "core/NumberFormat.h"
#include "core/TextRoutines.h"

// Defined before sqlite3.h so that the header declares sqlite3_key, which applyKey calls.
#define SQLITE_HAS_CODEC 1
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <utility>

namespace ostrel {
namespace {

// Marks our table files (PRAGMA application_id), so any other database is refused.
constexpr int kApplicationId = 0x4F535442;   // "OSTB"

// These names are stored in the fields table and must match typeFromName exactly, or open later
// refuses the file as damaged.
const char* typeName(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return "integer";
    case FieldType::Text: return "text";
    case FieldType::Memo: return "memo";
    case FieldType::Single: return "single";
    }
    return "memo";
}

// An unknown name gives nullopt, which open reports as a damaged field list.
std::optional<FieldType> typeFromName(std::string_view name)
{
    if (name == "integer") return FieldType::Integer;
    if (name == "text") return FieldType::Text;
    if (name == "memo") return FieldType::Memo;
    if (name == "single") return FieldType::Single;
    return std::nullopt;
}

// Text and Memo share the TEXT column type; a Text field's length limit is applied when binding,
// not by the column.
const char* columnType(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return "INTEGER";
    case FieldType::Single: return "REAL";
    default: return "TEXT";
    }
}

// Field numbers map to column names: field 3 is stored in column "f3", after the rec and deleted
// columns.
std::string column(int field) { return "f" + std::to_string(field); }

std::string baseName(const std::string& path)
{
    // Either separator counts, so "dir\\b.db" and "dir/b.db" both give "b.db"; open uses this as
    // the default table name.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A text cut to at most `limit` GBK bytes, never inside a double-byte character.
std::string cutGbk(std::string_view utf8, int limit)
{
    const std::string bytes = gbk::fromUtf8(utf8);
    // A text that fits is returned unchanged; otherwise whole characters are kept, so a limit of 5
    // over three double-byte characters (6 bytes) keeps two (4 bytes).
    if (static_cast<int>(bytes.size()) <= limit) return std::string(utf8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = gbk::charLength(bytes, i);
        if (i + n > static_cast<std::size_t>(limit)) break;
        i += n;
    }
    return gbk::toUtf8(std::string_view(bytes).substr(0, i));
}

std::int64_t toInteger(std::string_view text)
{
    const double v = std::trunc(parseDouble(text));
    // Only NaN compares unequal to itself, so it becomes 0; values at or beyond ±9.2e18 are
    // clamped before the cast, which cannot represent them. "3.9" gives 3 and "-3.9" gives -3.
    if (!(v == v)) return 0;
    if (v >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// Owns one prepared statement and finalizes it on scope exit; a failed prepare leaves it null, so
// the bool test is false.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql)
    {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK) m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return m_stmt != nullptr; }
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

bool applyKey(sqlite3* db, const std::string& password)
{
    // With an empty password no key is set, and the file is used as plain SQLite.
    if (password.empty()) return true;
    return sqlite3_key(db, password.data(), static_cast<int>(password.size())) == SQLITE_OK;
}

} // namespace

// --- one open table --------------------------------------------------------------------------

struct TableFile::Table {
    // Records are read in blocks of this many: one statement serves a whole stretch of a scan.
    static constexpr int kBlock = 64;

    sqlite3* db = nullptr;
    std::string name;
    std::vector<FieldDef> fields;
    // May point past the last record after a rollback or another change; pos() clamps it before
    // use.
    int position = 1;
    // Set by begin and cleared by commit or rollback; the destructor rolls back a transaction left
    // open.
    bool inTransaction = false;

    struct Cell {
        std::int64_t integer = 0;
        double number = 0;
        std::string text;
    };
    struct Row {
        bool deleted = false;
        std::vector<Cell> cells;
    };
    // What this object last read: the record count and a block of records from blockStart on.
    // Its own changes drop them; another writer's changes show after the table is opened again.
    mutable int cachedCount = -1;
    // The record number of block.front(); block[i] always holds record blockStart + i.
    mutable int blockStart = 0;
    mutable std::vector<Row> block;

    // Runs max(rec), not a row count; new records get max+1 and purge renumbers from 1, so this is
    // the number of records, marked ones included.
    sqlite3_stmt* countStmt = nullptr;
    sqlite3_stmt* blockStmt = nullptr;
    sqlite3_stmt* insertStmt = nullptr;
    sqlite3_stmt* markStmt = nullptr;
    // Indexed by field number, with slot 0 unused, hence the size of fields + 1.
    std::vector<sqlite3_stmt*> updateStmts;   // per field, prepared when first used

    ~Table()
    {
        // An open transaction is rolled back before the statements are finalized and the
        // connection is closed.
        if (inTransaction) exec(db, "ROLLBACK");
        for (auto* stmt : {countStmt, blockStmt, insertStmt, markStmt}) sqlite3_finalize(stmt);
        for (auto* stmt : updateStmts) sqlite3_finalize(stmt);
        sqlite3_close_v2(db);
    }

    // After a change of this object's own: the cached records, and the count when it may differ.
    void changed(bool countToo)
    {
        // The block is always dropped; the count is dropped only when a record may have been added
        // or removed, since an in-place update leaves it unchanged.
        block.clear();
        if (countToo) cachedCount = -1;
    }

    int count() const
    {
        if (cachedCount >= 0) return cachedCount;
        if (!countStmt) return 0;
        // Resetting after the step keeps the statement from staying active between calls.
        sqlite3_reset(countStmt);
        int n = 0;
        if (sqlite3_step(countStmt) == SQLITE_ROW) n = sqlite3_column_int(countStmt, 0);
        sqlite3_reset(countStmt);
        cachedCount = n;
        return n;
    }

    // The position, kept within 1..count+1 even after a rollback.
    int pos() const
    {
        const int end = count() + 1;
        // Example: with 3 records, a position of 7 gives 4 (the end) and 0 gives 1.
        return position > end ? end : (position < 1 ? 1 : position);
    }

    // The current record, or null at the end position.
    const Row* currentRow() const
    {
        const int p = pos();
        if (p > count() || !blockStmt) return nullptr;
        // A hit inside the block needs no query; otherwise up to 64 records are loaded starting at
        // p. After reading 65, records 66 to 128 come from the cache.
        if (p >= blockStart && p < blockStart + static_cast<int>(block.size())) return &block[p - blockStart];
        block.clear();
        blockStart = p;
        sqlite3_reset(blockStmt);
        sqlite3_bind_int(blockStmt, 1, p);
        sqlite3_bind_int(blockStmt, 2, kBlock);
        while (sqlite3_step(blockStmt) == SQLITE_ROW) {
            // Stops at a gap in rec numbers, so the index into block always equals the record
            // number offset.
            if (sqlite3_column_int(blockStmt, 0) != blockStart + static_cast<int>(block.size())) break;
            Row row;
            row.deleted = sqlite3_column_int(blockStmt, 1) != 0;
            row.cells.resize(fields.size());
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const int c = static_cast<int>(i) + 2;
                switch (fields[i].type) {
                case FieldType::Integer: row.cells[i].integer = sqlite3_column_int64(blockStmt, c); break;
                case FieldType::Single: row.cells[i].number = sqlite3_column_double(blockStmt, c); break;
                default: {
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(blockStmt, c));
                    // sqlite3_column_bytes is called after sqlite3_column_text so it gives the
                    // byte length of that UTF-8 text; a NULL column reads as empty.
                    row.cells[i].text = t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(blockStmt, c)))
                                          : std::string();
                }
                }
            }
            block.push_back(std::move(row));
        }
        sqlite3_reset(blockStmt);
        // block.front() is record p; an empty result, with no row numbered p, gives null.
        return block.empty() ? nullptr : &block.front();
    }

    void moveTo(int p) { position = p; }

    sqlite3_stmt* updateStatement(int field)
    {
        // Statements are prepared once per field on first use and reused; a failed prepare leaves
        // the slot null, so the next call tries again.
        if (updateStmts.empty()) updateStmts.assign(fields.size() + 1, nullptr);
        sqlite3_stmt*& stmt = updateStmts[static_cast<std::size_t>(field)];
        if (!stmt) {
            const std::string sql = "UPDATE records SET " + column(field) + " = ? WHERE rec = ?";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
                sqlite3_finalize(stmt);
                stmt = nullptr;
            }
        }
        if (stmt) {
            sqlite3_reset(stmt);
            // Reset and unbind before each use, so no value from an earlier write carries over.
            sqlite3_clear_bindings(stmt);
        }
        return stmt;
    }

    int fieldByName(std::string_view fieldName) const
    {
        // An exact match wins over a case-insensitive one; the result is a field number from 1, or
        // 0 when no field has the name. create refuses names that differ only in ASCII case.
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (fields[i].name == fieldName) return static_cast<int>(i) + 1;
        const std::string lower = ToLowerAscii(fieldName);
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (ToLowerAscii(fields[i].name) == lower) return static_cast<int>(i) + 1;
        return 0;
    }

    // Binds the stored form of `value` for `field` (from 1) at parameter `index`.
    void bindValue(sqlite3_stmt* stmt, int index, int field, std::string_view value) const
    {
        const FieldDef& def = fields[field - 1];
        switch (def.type) {
        // Integer text goes through toInteger (truncated and clamped), and Single text goes
        // through parseSingle, widened to double for binding.
        case FieldType::Integer: sqlite3_bind_int64(stmt, index, toInteger(value)); break;
        case FieldType::Single: sqlite3_bind_double(stmt, index, static_cast<double>(parseSingle(value))); break;
        case FieldType::Text: {
            const std::string stored = def.maxLength > 0 ? cutGbk(value, def.maxLength) : std::string(value);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because `stored` ends at this block's
            // close, before the statement runs.
            sqlite3_bind_text(stmt, index, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
            break;
        }
        case FieldType::Memo:
            sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
            break;
        }
    }

    std::string insertSql() const
    {
        // rec is computed inside the statement as the highest number plus one, so numbering stays
        // consecutive: records 1 to 5 give 6, and an empty table gives 1.
        std::string cols = "rec, deleted", marks = "(SELECT coalesce(max(rec), 0) + 1 FROM records), 0";
        for (std::size_t i = 1; i <= fields.size(); ++i) {
            cols += ", " + column(static_cast<int>(i));
            marks += ", ?";
        }
        return "INSERT INTO records (" + cols + ") VALUES (" + marks + ")";
    }
};

TableFile::TableFile() = default;
TableFile::~TableFile() { closeAll(); }

bool TableFile::fail(std::string message) const
{
    // Always returns false, so callers can write `return fail(...)`.
    m_lastError = std::move(message);
    return false;
}

TableFile::Table* TableFile::current() const
{
    // Every operation goes through this, so with no table open each one fails with this message.
    if (!m_current) m_lastError = "no table is open";
    return m_current;
}

bool TableFile::create(const std::string& path, const std::vector<FieldDef>& fields, const std::string& password)
{
    // Field names must be non-empty and unique after ASCII lowercasing, so fieldByName can find
    // each one; an existing path is refused.
    if (path.empty() || fields.empty()) return false;
    std::set<std::string> names;
    for (const auto& f : fields)
        if (f.name.empty() || !names.insert(ToLowerAscii(f.name)).second) return false;
    if (::access(path.c_str(), F_OK) == 0) return false;

    // Built under a temporary name beside the target and linked into place at the end, so a
    // half-made table never appears under the real name and an existing file is never replaced.
    std::random_device rd;
    // A random suffix keeps concurrent creations of the same path from sharing a temporary file.
    const std::string temp = path + ".new" + std::to_string(rd());
    bool ok = false;
    {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE, nullptr) == SQLITE_OK
            && applyKey(db, password)) {
            std::string records = "CREATE TABLE records (rec INTEGER PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0";
            for (std::size_t i = 0; i < fields.size(); ++i)
                records += ", " + column(static_cast<int>(i) + 1) + " " + columnType(fields[i].type);
            records += ")";
            // application_id is written first, then both tables and all field rows are made in one
            // transaction; a failed step anywhere leaves ok false.
            ok = exec(db, "PRAGMA application_id = " + std::to_string(kApplicationId)) && exec(db, "BEGIN")
                 && exec(db, "CREATE TABLE fields (no INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL, "
                             "length INTEGER NOT NULL)")
                 && exec(db, records);
            Statement insert(db, "INSERT INTO fields (no, name, type, length) VALUES (?, ?, ?, ?)");
            ok = ok && static_cast<bool>(insert);
            for (std::size_t i = 0; ok && i < fields.size(); ++i) {
                sqlite3_bind_int(insert.get(), 1, static_cast<int>(i) + 1);
                sqlite3_bind_text(insert.get(), 2, fields[i].name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert.get(), 3, typeName(fields[i].type), -1, SQLITE_STATIC);
                // A length is recorded only for Text fields; every other type stores 0.
                sqlite3_bind_int(insert.get(), 4, fields[i].type == FieldType::Text ? fields[i].maxLength : 0);
                ok = sqlite3_step(insert.get()) == SQLITE_DONE;
                sqlite3_reset(insert.get());
            }
            ok = ok && exec(db, "COMMIT");
        }
        sqlite3_close_v2(db);
    }
    // link fails when the target exists, so creation never replaces a file; when it succeeds, the
    // temporary name is unlinked below and the file stays under the real name.
    if (ok && ::link(temp.c_str(), path.c_str()) != 0) {
        // Folders without hard links (some removable media): rename, still never over a file.
        ok = errno != EEXIST && ::access(path.c_str(), F_OK) != 0 && ::rename(temp.c_str(), path.c_str()) == 0;
    }
    ::unlink(temp.c_str());
    ::unlink((temp + "-journal").c_str());
    return ok;
}

bool TableFile::isClear(const std::string& path)
{
    sqlite3* db = nullptr;
    // Read-write when possible, so a journal left by a crash is rolled back rather than refused.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        db = nullptr;
        rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    }
    bool clear = false;
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        Statement id(db, "PRAGMA application_id");
        // True only for an unkeyed file carrying kApplicationId.
        clear = id && sqlite3_step(id.get()) == SQLITE_ROW && sqlite3_column_int(id.get(), 0) == kApplicationId;
    }
    sqlite3_close_v2(db);
    return clear;
}

bool TableFile::encipheredCopy(const std::string& path, const std::string& target, const std::string& password)
{
    struct stat info {};
    // Refused when there is no password, when the source is enciphered or not a table, or when the
    // target already exists; the source's mode is read here for the copy.
    if (password.empty() || !isClear(path) || ::stat(path.c_str(), &info) != 0 || ::access(target.c_str(), F_OK) == 0)
        return false;
    bool ok = false;
    {
        sqlite3* db = nullptr;
        // An attached database opens with the main one's flags, and the copy is a new file (the
        // table itself was found above).
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            // ATTACH with KEY makes the target a new keyed database, into which sqlcipher_export
            // copies the schema and data.
            Statement attach(db, "ATTACH DATABASE ?1 AS keyed KEY ?2");
            if (attach) {
                sqlite3_bind_text(attach.get(), 1, target.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_blob(attach.get(), 2, password.data(), static_cast<int>(password.size()), SQLITE_TRANSIENT);
            }
            // The whole file, marked deleted records included, then our mark on the copy.
            ok = attach && sqlite3_step(attach.get()) == SQLITE_DONE && exec(db, "SELECT sqlcipher_export('keyed')")
                 && exec(db, "PRAGMA keyed.application_id = " + std::to_string(kApplicationId));
            // Detached whether or not the export worked, before the connection closes.
            exec(db, "DETACH DATABASE keyed");
        }
        sqlite3_close_v2(db);
    }
    if (ok) {
        TableFile before, after;
        // The copy is trusted only after it opens with the password, and its record count and
        // field list match the source's.
        ok = before.open(path) && after.open(target, {}, password) && before.recordCount() == after.recordCount();
        const std::vector<FieldDef> a = before.fields(), b = after.fields();
        ok = ok && a.size() == b.size()
             && std::equal(a.begin(), a.end(), b.begin(), [](const FieldDef& x, const FieldDef& y) {
                    return x.name == y.name && x.type == y.type && x.maxLength == y.maxLength;
                });
    }
    // The copy takes the source's permission bits; any failure removes the copy and its journal,
    // leaving no partial file.
    ok = ok && ::chmod(target.c_str(), info.st_mode & 07777) == 0;
    if (!ok) {
        ::unlink(target.c_str());
        ::unlink((target + "-journal").c_str());
    }
    return ok;
}

bool TableFile::open(const std::string& path, const std::string& tableName, const std::string& password)
{
    const std::string name = tableName.empty() ? baseName(path) : tableName;
    // Tables are keyed by name, so the same file can be opened twice only under different names.
    if (m_tables.count(name)) return fail("a table named " + name + " is already open");

    auto table = std::make_unique<Table>();
    table->name = name;
    int rc = sqlite3_open_v2(path.c_str(), &table->db, SQLITE_OPEN_READWRITE, nullptr);
    // Falls back to read-only when read-write fails; writes to such a table then fail with
    // SQLite's error.
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(table->db);
        table->db = nullptr;
        rc = sqlite3_open_v2(path.c_str(), &table->db, SQLITE_OPEN_READONLY, nullptr);
    }
    if (rc != SQLITE_OK) return fail("cannot open " + path);
    sqlite3_busy_timeout(table->db, 5000);
    if (!applyKey(table->db, password)) return fail("cannot key " + path);

    {
        // Reading the schema is the password check: a wrong key reads as "not a database".
        Statement id(table->db, "PRAGMA application_id");
        // On every early return below, the unique_ptr destroys the Table, which closes the
        // connection.
        if (!id || sqlite3_step(id.get()) != SQLITE_ROW) return fail("wrong password or not a table: " + path);
        if (sqlite3_column_int(id.get(), 0) != kApplicationId) return fail("not a table: " + path);
        Statement defs(table->db, "SELECT no, name, type, length FROM fields ORDER BY no");
        if (!defs) return fail("not a table: " + path);
        while (sqlite3_step(defs.get()) == SQLITE_ROW) {
            const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(defs.get(), 1));
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(defs.get(), 2));
            const auto type = typeFromName(t ? t : "");
            // Field numbers must run 1, 2, 3… in order, matching the column names fN used by the
            // statements below.
            if (!n || !type || sqlite3_column_int(defs.get(), 0) != static_cast<int>(table->fields.size()) + 1)
                return fail("damaged field list: " + path);
            table->fields.push_back(FieldDef{n, *type, sqlite3_column_int(defs.get(), 3)});
        }
    }
    if (table->fields.empty()) return fail("no fields: " + path);

    std::string cols = "rec, deleted";
    for (std::size_t i = 1; i <= table->fields.size(); ++i) cols += ", " + column(static_cast<int>(i));
    const auto prepare = [&](const std::string& sql, sqlite3_stmt** stmt) {
        return sqlite3_prepare_v2(table->db, sql.c_str(), -1, stmt, nullptr) == SQLITE_OK;
    };
    // All four shared statements are prepared now, so a file whose records table does not fit its
    // field list is refused at open rather than at first use.
    if (!prepare("SELECT coalesce(max(rec), 0) FROM records", &table->countStmt)
        || !prepare("SELECT " + cols + " FROM records WHERE rec >= ? ORDER BY rec LIMIT ?", &table->blockStmt)
        || !prepare(table->insertSql(), &table->insertStmt)
        || !prepare("UPDATE records SET deleted = 1 WHERE rec = ?", &table->markStmt))
        return fail("damaged table: " + path);

    table->position = 1;
    // The newly opened table becomes current, positioned at its first record.
    m_current = table.get();
    m_tables.emplace(name, std::move(table));
    return true;
}

bool TableFile::close(const std::string& tableName)
{
    std::string name = tableName;
    // An empty name means the current table; closing the current table leaves none selected, even
    // if others stay open.
    if (name.empty()) {
        if (!current()) return false;
        name = m_current->name;
    }
    auto it = m_tables.find(name);
    if (it == m_tables.end()) return fail("no open table named " + name);
    // m_current is cleared before the erase, so it never points at a destroyed Table.
    if (it->second.get() == m_current) m_current = nullptr;
    m_tables.erase(it);
    return true;
}

void TableFile::closeAll()
{
    m_current = nullptr;
    m_tables.clear();
}

bool TableFile::select(const std::string& tableName)
{
    auto it = m_tables.find(tableName);
    if (it == m_tables.end()) return fail("no open table named " + tableName);
    m_current = it->second.get();
    return true;
}

bool TableFile::isOpen() const { return m_current != nullptr; }
std::string TableFile::currentName() const { return m_current ? m_current->name : std::string(); }

int TableFile::recordCount() const
{
    const Table* t = current();
    return t ? t->count() : 0;
}

int TableFile::fieldCount() const
{
    const Table* t = current();
    return t ? static_cast<int>(t->fields.size()) : 0;
}

std::vector<FieldDef> TableFile::fields() const
{
    const Table* t = current();
    return t ? t->fields : std::vector<FieldDef>{};
}

bool TableFile::first()
{
    Table* t = current();
    if (!t) return false;
    t->moveTo(1);
    return true;
}

bool TableFile::goTo(int n)
{
    Table* t = current();
    if (!t) return false;
    const int count = t->count();
    // Clamped to 1..count, never the end position: with 10 records, goTo(50) gives 10; an empty
    // table gives 1, which is its end.
    t->moveTo(count == 0 ? 1 : std::clamp(n, 1, count));
    return true;
}

bool TableFile::skip(int k)
{
    Table* t = current();
    if (!t) return false;
    // Done in long long so pos + k cannot overflow; with 5 records at 3, skip(10) gives 6, the
    // end.
    const long long target = static_cast<long long>(t->pos()) + k;
    t->moveTo(static_cast<int>(std::clamp<long long>(target, 1, t->count() + 1)));
    return true;
}

bool TableFile::goToEnd()
{
    Table* t = current();
    if (!t) return false;
    t->moveTo(t->count() + 1);
    return true;
}

int TableFile::recordNumber() const
{
    const Table* t = current();
    return t ? t->pos() : 0;
}

bool TableFile::atEnd() const
{
    const Table* t = current();
    // No open table counts as being at the end.
    return !t || t->pos() > t->count();
}

std::string TableFile::read(int field) const
{
    const Table* t = current();
    if (!t) return {};
    if (field < 1 || field > static_cast<int>(t->fields.size())) {
        fail("no field " + std::to_string(field));
        return {};
    }
    const auto* row = t->currentRow();
    if (!row) return {};
    const auto& cell = row->cells[static_cast<std::size_t>(field - 1)];
    // Integers are returned as decimal text, Single values through formatG6, and text fields as
    // stored; at the end position the result is "".
    switch (t->fields[field - 1].type) {
    case FieldType::Integer: return std::to_string(cell.integer);
    case FieldType::Single: return formatG6(cell.number);
    default: return cell.text;
    }
}

std::string TableFile::read(std::string_view fieldName) const
{
    const Table* t = current();
    if (!t) return {};
    const int field = t->fieldByName(fieldName);
    // An unknown name sets the error and returns "", which looks the same as an empty value.
    if (field == 0) {
        fail("no field " + std::string(fieldName));
        return {};
    }
    return read(field);
}

std::optional<double> TableFile::readNumber(int field) const
{
    const Table* t = current();
    if (!t || field < 1 || field > static_cast<int>(t->fields.size())) return std::nullopt;
    const auto* row = t->currentRow();
    if (!row) return std::nullopt;
    const auto& cell = row->cells[static_cast<std::size_t>(field - 1)];
    switch (t->fields[field - 1].type) {
    case FieldType::Integer: return static_cast<double>(cell.integer);
    case FieldType::Single: return cell.number;
    // Text and Memo fields have no number and give nullopt.
    default: return std::nullopt;
    }
}

bool TableFile::write(int field, std::string_view value)
{
    Table* t = current();
    if (!t) return false;
    if (field < 1 || field > static_cast<int>(t->fields.size())) return fail("no field " + std::to_string(field));
    const int p = t->pos();
    // Writing needs a current record; at the end position nothing is changed.
    if (p > t->count()) return fail("no current record");
    sqlite3_stmt* update = t->updateStatement(field);
    if (!update) return fail(sqlite3_errmsg(t->db));
    t->bindValue(update, 1, field, value);
    sqlite3_bind_int(update, 2, p);
    // The cache is dropped before the step, so the next read queries the file whatever the step
    // does.
    t->changed(false);
    const bool ok = sqlite3_step(update) == SQLITE_DONE;
    sqlite3_reset(update);
    return ok || fail(sqlite3_errmsg(t->db));
}

bool TableFile::write(std::string_view fieldName, std::string_view value)
{
    Table* t = current();
    if (!t) return false;
    const int field = t->fieldByName(fieldName);
    if (field == 0) return fail("no field " + std::string(fieldName));
    return write(field, value);
}

bool TableFile::writeNumber(int field, double value)
{
    Table* t = current();
    if (!t) return false;
    if (field < 1 || field > static_cast<int>(t->fields.size())) return fail("no field " + std::to_string(field));
    const int p = t->pos();
    if (p > t->count()) return fail("no current record");
    sqlite3_stmt* update = t->updateStatement(field);
    if (!update) return fail(sqlite3_errmsg(t->db));
    switch (t->fields[field - 1].type) {
    // Integer fields take the value truncated toward zero; Single fields round it through float,
    // as a Single stores it.
    case FieldType::Integer: sqlite3_bind_int64(update, 1, static_cast<std::int64_t>(std::trunc(value))); break;
    case FieldType::Single: sqlite3_bind_double(update, 1, static_cast<double>(static_cast<float>(value))); break;
    // Text fields store the number as formatG13 text, subject to the field's length limit.
    default: t->bindValue(update, 1, field, formatG13(value));
    }
    sqlite3_bind_int(update, 2, p);
    t->changed(false);
    const bool ok = sqlite3_step(update) == SQLITE_DONE;
    sqlite3_reset(update);
    return ok || fail(sqlite3_errmsg(t->db));
}

// Inserts a record with every field bound from an empty value.
bool TableFile::addBlank() { return add({}); }

bool TableFile::add(const std::vector<std::string>& values)
{
    Table* t = current();
    if (!t) return false;
    // Missing trailing values are bound as empty; more values than fields are refused.
    if (values.size() > t->fields.size()) return fail("more values than fields");
    sqlite3_stmt* insert = t->insertStmt;
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    for (std::size_t i = 0; i < t->fields.size(); ++i)
        t->bindValue(insert, static_cast<int>(i) + 1, static_cast<int>(i) + 1,
                     i < values.size() ? std::string_view(values[i]) : std::string_view());
    t->changed(true);
    const bool ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
    if (!ok) return fail(sqlite3_errmsg(t->db));
    // rec is the INTEGER PRIMARY KEY and so the rowid, so the last inserted rowid is the new
    // record's number, which becomes the position.
    t->moveTo(static_cast<int>(sqlite3_last_insert_rowid(t->db)));
    return true;
}

bool TableFile::markDeleted()
{
    Table* t = current();
    if (!t) return false;
    const int p = t->pos();
    if (p > t->count()) return fail("no current record");
    sqlite3_reset(t->markStmt);
    // Only the flag changes; the record keeps its number and still counts until purge.
    sqlite3_bind_int(t->markStmt, 1, p);
    t->changed(false);
    const bool ok = sqlite3_step(t->markStmt) == SQLITE_DONE;
    sqlite3_reset(t->markStmt);
    return ok || fail(sqlite3_errmsg(t->db));
}

bool TableFile::isDeleted() const
{
    const Table* t = current();
    if (!t) return false;
    const auto* row = t->currentRow();
    return row && row->deleted;
}

bool TableFile::purge()
{
    Table* t = current();
    if (!t) return false;
    std::string cols, defs;
    for (std::size_t i = 0; i < t->fields.size(); ++i) {
        cols += ", " + column(static_cast<int>(i) + 1);
        defs += ", " + column(static_cast<int>(i) + 1) + " " + columnType(t->fields[i].type);
    }
    // The survivors are copied in order into a fresh table (numbered 1..n again) that then takes
    // the old one's place; all of it in one savepoint.
    const bool ok = exec(t->db, "SAVEPOINT purge")
                    && exec(t->db, "CREATE TABLE records_new (rec INTEGER PRIMARY KEY, deleted INTEGER NOT NULL DEFAULT 0" + defs + ")")
                    && exec(t->db, "INSERT INTO records_new (deleted" + cols + ") SELECT 0" + cols
                                       + " FROM records WHERE deleted = 0 ORDER BY rec")
                    && exec(t->db, "DROP TABLE records") && exec(t->db, "ALTER TABLE records_new RENAME TO records")
                    && exec(t->db, "RELEASE purge");
    if (!ok) {
        const std::string message = sqlite3_errmsg(t->db);
        // Rolls back to the savepoint, then releases it, so the old records table is restored and
        // no savepoint is left open.
        exec(t->db, "ROLLBACK TO purge");
        exec(t->db, "RELEASE purge");
        t->changed(true);
        return fail(message);
    }
    // Removed for good: the freed pages are wiped out of the file as well.
    t->changed(true);
    // SQLite cannot VACUUM inside a transaction, so within begin() the freed pages stay in the
    // file until a later purge outside one.
    if (!t->inTransaction) exec(t->db, "VACUUM");
    t->moveTo(1);
    return true;
}

bool TableFile::find(const std::function<bool(const TableFile&)>& condition)
{
    Table* t = current();
    if (!t) return false;
    const int count = t->count();
    // Tests from the current record onward, the current one included; the condition sees this
    // object positioned at p and can read fields. The count is taken once, so records added by the
    // condition are not visited.
    for (int p = t->pos(); p <= count; ++p) {
        t->moveTo(p);
        if (condition(*this)) return true;
    }
    // With no match, the position is left at the end.
    t->moveTo(count + 1);
    return false;
}

void TableFile::forgetCached()
{
    // Drops the cached count and block, so the next count or read queries the file again.
    if (Table* t = current()) t->changed(true);
}

bool TableFile::begin()
{
    Table* t = current();
    if (!t) return false;
    if (t->inTransaction) return fail("a transaction is already open");
    // IMMEDIATE takes the write lock at once, waiting up to the busy timeout set at open; only one
    // transaction per table can be open.
    if (!exec(t->db, "BEGIN IMMEDIATE")) return fail(sqlite3_errmsg(t->db));
    t->inTransaction = true;
    return true;
}

bool TableFile::commit()
{
    Table* t = current();
    if (!t) return false;
    if (!t->inTransaction) return fail("no transaction is open");
    if (!exec(t->db, "COMMIT")) return fail(sqlite3_errmsg(t->db));
    t->inTransaction = false;
    return true;
}

bool TableFile::rollback()
{
    Table* t = current();
    if (!t) return false;
    if (!t->inTransaction) return fail("no transaction is open");
    const bool ok = exec(t->db, "ROLLBACK");
    // The flag is cleared and the cache dropped even if ROLLBACK fails; a position beyond the
    // restored count is clamped by pos().
    t->inTransaction = false;
    t->changed(true);
    return ok || fail(sqlite3_errmsg(t->db));
}

std::string TableFile::lastError() const { return m_lastError; }

} // namespace ostrel
