/*
 * Keeps written medical records on this machine. Each record's document and PDF are copied into
 * records/<year>/<month>/ under the archive folder. A row holding their names and hashes goes into
 * the password-opened table mydata/archive.edb, and mydata/trail.edb logs each use. open loads the
 * table and caches its rows newest first, and search filters only that cache, while rowsAfter and
 * recordAt reread the table. add copies both files, then appends the row in a transaction and
 * deletes the copies if that fails. verify and readVerified hash the kept files again against the
 * row, and one mutex serialises the methods that use the table or the cache.
 */
#include "core/LocalRecordArchive.h"

#include "core/TableFile.h"
#include "core/TimeFormat.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Column numbers follow schema() order starting at 1. readRow and the value list in add depend on
// that order, so all three must change together.
enum Field { F_ID = 1, F_住院号, F_姓名, F_类别, F_写成时间, F_书写人, F_病历文件, F_PDF文件, F_病历哈希, F_PDF哈希 };

const std::vector<FieldDef>& schema()
{
    static const std::vector<FieldDef> fields = {
        {"ID", FieldType::Integer},   {"住院号", FieldType::Memo},   {"姓名", FieldType::Memo},
        {"类别", FieldType::Memo},    {"写成时间", FieldType::Memo}, {"书写人", FieldType::Memo},
        {"病历文件", FieldType::Memo}, {"PDF文件", FieldType::Memo}, {"病历哈希", FieldType::Memo},
        {"PDF哈希", FieldType::Memo},
    };
    return fields;
}

// Two lowercase hex digits per byte, high nibble first: 0xA7 gives "a7".
std::string hex(const unsigned char* bytes, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// Pulls year, month and the 14-digit stamp out of a written time, whatever separators it uses.
std::string digitsOf(const std::string& text)
{
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9') out += c;
    return out;
}

// Loops over short writes and retries on EINTR; a zero-byte write counts as failure, so the loop
// cannot spin.
bool writeAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Reads `in` to its end, writing every byte to `out` too unless it is -1; `hash` gets the hex
// BLAKE2b-256 of the bytes.  False on a read or write failure.
bool pump(int in, int out, std::string& hash)
{
    // Each chunk is hashed as read, before it is written, so the hash is of the source bytes.
    // Callers must have run sodium_init first.
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        crypto_generichash_update(&state, reinterpret_cast<unsigned char*>(buffer), static_cast<std::size_t>(r));
        if (out >= 0 && !writeAll(out, buffer, static_cast<std::size_t>(r))) return false;
    }
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash_final(&state, digest, sizeof digest);
    hash = hex(digest, sizeof digest);
    return true;
}

// Copies `source` into a new file `target` (never over an existing one), synced to the disk;
// `hash` gets the hash of the bytes written.  False (and no target) on any failure; `exists` tells
// that the name was taken.
bool copyNew(const std::string& source, const std::string& target, std::string& hash, bool& exists)
{
    exists = false;
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);   // the owner's only
    if (out < 0) {
        // O_EXCL makes the name check and the creation one step. EEXIST lets keepFile try the next
        // name, and any other error ends the attempt.
        exists = errno == EEXIST;
        ::close(in);
        return false;
    }
    bool ok = pump(in, out, hash);
    // fsync runs before close, and both run even after a failed copy, so the bytes reach the disk
    // before any row names the file.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    // A partial copy is removed, so a failed add leaves no stray file.
    if (!ok) ::unlink(target.c_str());
    return ok;
}

// Syncs the folder's entries so that new file names survive a power cut; failures are ignored.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// An empty query field matches every row.
bool contains(const std::string& text, const std::string& part) { return part.empty() || text.find(part) != std::string::npos; }

// A kept file's name as the table holds it: relative, below records/, no step upwards.
bool plainRelative(const std::string& name)
{
    // "records/../mydata/x" is refused for its ".." part and "/x" for being absolute, so only
    // names below records/ become paths.
    if (name.empty() || name.front() == '/' || name.rfind("records/", 0) != 0) return false;
    for (const auto& part : fs::path(name))
        if (part == "..") return false;
    return true;
}

// The trail of uses: time (local), event, the record's ID, the program's user.
const std::vector<FieldDef>& trailFields()
{
    static const std::vector<FieldDef> fields = {{"时间", FieldType::Memo},
                                                 {"事件", FieldType::Memo},
                                                 {"记录", FieldType::Integer},
                                                 {"用户", FieldType::Memo}};
    return fields;
}

std::string localNow()
{
    const DateTime t = nowLocal();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::string trailLine(const std::string& at, const std::string& event, const ArchivedRecord& r, const std::string& who,
                      const std::string& where)
{
    // One display line per trail entry: time, event, kind, patient, written time, user and place.
    return at + "  " + event + "  " + r.kind + " " + r.patientName + " 写于 " + r.writtenAt + "  " + who + "  " + where;
}

ArchivedRecord readRow(const TableFile& table)
{
    ArchivedRecord r;
    // A missing or non-numeric ID reads as 0.
    r.id = static_cast<std::int64_t>(table.readNumber(F_ID).value_or(0));
    r.inpatientNumber = table.read(F_住院号);
    r.patientName = table.read(F_姓名);
    r.kind = table.read(F_类别);
    r.writtenAt = table.read(F_写成时间);
    r.writtenBy = table.read(F_书写人);
    r.documentFile = table.read(F_病历文件);
    r.pdfFile = table.read(F_PDF文件);
    r.documentHash = table.read(F_病历哈希);
    r.pdfHash = table.read(F_PDF哈希);
    return r;
}

} // namespace

std::string bytesHash(std::string_view bytes)
{
    // Uses the same hash as pump, so the result compares with hashes stored by add. It is empty
    // when libsodium fails to start, and callers treat that as a mismatch.
    if (sodium_init() < 0) return {};
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    return hex(digest, sizeof digest);
}

std::string sha256Hex(std::string_view bytes)
{
    if (sodium_init() < 0) return {};
    // SHA-256 as 64 hex digits, unlike the BLAKE2b of bytesHash.
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return hex(digest, sizeof digest);
}

std::optional<std::string> readWholeFile(const std::string& path)
{
    // Holds the whole file in memory; nullopt on an open or read failure, with EINTR retried.
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::nullopt;
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t r = ::read(in, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            ::close(in);
            return std::nullopt;
        }
        if (r == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(r));
    }
    ::close(in);
    return bytes;
}

bool replaceFile(const std::string& path, std::string_view bytes)
{
    std::error_code ec;
    const fs::path target(path);
    // The folders made for it are the owner's only too.
    std::vector<fs::path> missing;
    // Walks up from the parent until a folder exists, then creates the missing ones top down,
    // since mkdir makes one level at a time. mkdir errors are left for the open below to show.
    for (fs::path folder = target.parent_path(); !folder.empty() && !fs::exists(folder, ec); folder = folder.parent_path())
        missing.push_back(folder);
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) ::mkdir(folder->c_str(), 0700);
    // The pid in the temporary name stops two processes writing the same path from sharing one
    // file. The rename then swaps the finished file in whole, so readers see either the old bytes
    // or the new ones.
    const std::string fresh = path + ".new-" + std::to_string(::getpid());
    const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return false;
    bool ok = writeAll(out, bytes.data(), bytes.size());
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    if (ok) ok = ::rename(fresh.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(fresh.c_str());
    return ok;
}

VerifiedFile RecordArchive::readVerified(const ArchivedRecord& record, bool pdf) const
{
    VerifiedFile file;
    const std::string path = localPath(record, pdf);
    std::error_code ec;
    // The file is read once and those same bytes are hashed, so the bytes handed back are exactly
    // the ones checked.
    if (path.empty() || !fs::is_regular_file(path, ec)) return file;
    auto bytes = readWholeFile(path);
    if (!bytes) return file;
    const std::string hash = bytesHash(*bytes);
    // An empty hash counts as Changed, and only an Intact file gets its bytes returned.
    file.state = !hash.empty() && hash == (pdf ? record.pdfHash : record.documentHash) ? KeptFileState::Intact
                                                                                      : KeptFileState::Changed;
    if (file.state == KeptFileState::Intact) file.bytes = std::move(*bytes);
    return file;
}

std::optional<ArchivePlace> RecordArchive::placeOf(const ArchivedRecord& record) const
{
    // The base place is the record's ID, unchained, with the PDF hash.
    return ArchivePlace{false, record.id, record.pdfHash};
}

std::optional<ArchivedRecord> RecordArchive::recordAt(const ArchivePlace& /*place*/) const { return std::nullopt; }

ArchiveCheck RecordArchive::checkArchive() const
{
    ArchiveCheck check;
    int problems = 0;
    // Checks every row that search returns for an empty query, hashing both files of each.
    const std::vector<ArchivedRecord> all = search({});
    for (const ArchivedRecord& r : all) {
        const KeptFileState document = verify(r, false), pdf = verify(r, true);
        if (document == KeptFileState::Intact && pdf == KeptFileState::Intact) continue;
        // A missing file takes precedence: one missing and one changed file are reported as
        // missing.
        const bool missing = document == KeptFileState::Missing || pdf == KeptFileState::Missing;
        check.report += "住院号 " + r.inpatientNumber + "，" + r.patientName + "，" + r.kind + "，写于 " + r.writtenAt +
                        "：" + (missing ? "文件缺失" : "文件已被改动") + "\n";
        ++problems;
    }
    // The summary line goes last, after any problem lines.
    check.ok = problems == 0;
    check.report += check.ok ? "病历档案核对无误：共 " + std::to_string(all.size()) + " 份，文件与哈希相符"
                             : "病历档案核对发现 " + std::to_string(problems) + " 处问题（共 " + std::to_string(all.size()) + " 份）";
    return check;
}

std::string fileHash(const std::string& path)
{
    if (sodium_init() < 0) return {};
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return {};
    std::string hash;
    // Passing -1 as the output makes pump hash without writing, so large files are never held in
    // memory.
    const bool ok = pump(in, -1, hash);
    ::close(in);
    return ok ? hash : std::string();
}

std::string safeFileNamePart(const std::string& text, std::size_t maxBytes)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // n is the UTF-8 length read from the lead byte, or 0 for a continuation byte or a lead of
        // 0xF8 and above.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = n > 0 && i + n <= text.size();
        for (std::size_t k = 1; valid && k < n; ++k) valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        std::string piece;
        // A bad or cut sequence costs one '_' and one byte; scanning resumes at the next byte.
        if (!valid) {
            piece = "_";
            n = 1;
        } else if (n == 1) {
            // Plain ASCII keeps only letters, digits and '-', so "A/b c" becomes "A_b_c".
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            piece = plain ? std::string(1, static_cast<char>(c)) : "_";
        } else {
            // Characters from U+0080 to U+00BF (the C1 controls and Latin-1 signs) are replaced
            // too; letters of every script are kept.
            const bool control = n == 2 && c == 0xC2;
            piece = control ? "_" : text.substr(i, n);
        }
        // Stops before a piece that would pass maxBytes, so a multi-byte character is never split.
        if (out.size() + piece.size() > maxBytes) break;
        out += piece;
        i += n;
    }
    // Never returns an empty part.
    return out.empty() ? "_" : out;
}

// The table object starts closed, and add refuses until open succeeds.
LocalRecordArchive::LocalRecordArchive(std::string folder, std::string password)
    : m_folder(std::move(folder)), m_password(std::move(password)), m_table(std::make_unique<TableFile>())
{
}

LocalRecordArchive::~LocalRecordArchive() = default;

std::string LocalRecordArchive::tablePath() const { return m_folder + "/mydata/archive.edb"; }

bool LocalRecordArchive::open(bool readRows)
{
    std::lock_guard lock(m_mutex);
    // Initialises libsodium, which pump and the hashes need.
    if (sodium_init() < 0) return false;
    std::error_code ec;
    fs::create_directories(m_folder + "/mydata", ec);
    const std::string path = tablePath();
    if (m_table->isOpen()) {
        // The table stays open: keying it again would derive the key again, a noticeable wait.
        m_table->forgetCached();
    } else {
        // A missing table file is first created with the archive schema and password; a failed
        // create shows up as a failed open.
        if (!fs::exists(path, ec)) TableFile::create(path, schema(), m_password);
        if (!m_table->open(path, "archive.edb", m_password)) return false;
    }
    // Rows are never removed, so the count is the largest ID unless rows were read.
    const int count = m_table->recordCount();
    // Example: 12 rows with m_lastId 10 gives 12, so the next add takes at least 13.
    m_lastId = std::max<std::int64_t>(m_lastId, count);
    if (!readRows) return true;
    // Opening again reads only the rows added since the last reading.
    if (m_rowsRead > count) {
        m_rows.clear();
        m_rowsRead = 0;
    }
    std::vector<ArchivedRecord> rows;
    rows.reserve(static_cast<std::size_t>(count - m_rowsRead));
    // The read runs in a transaction that is rolled back afterwards, so it sees one consistent
    // state while others write. When begin fails, it reads without one.
    const bool snapshot = m_table->begin();
    // Example: with 10 rows read before and 12 now, reading starts at row 11 and adds two rows.
    for (m_table->goTo(m_rowsRead + 1); m_rowsRead < count && !m_table->atEnd(); m_table->skip()) {
        ArchivedRecord r = readRow(*m_table);
        m_lastId = std::max(m_lastId, r.id);
        rows.push_back(std::move(r));
        ++m_rowsRead;
    }
    if (snapshot) m_table->rollback();
    if (m_rows.empty()) {
        // Newest first: by time written, then by the order kept.
        std::stable_sort(rows.begin(), rows.end(), [](const ArchivedRecord& a, const ArchivedRecord& b) {
            // writtenAt is compared as text, so the order is chronological only when every value
            // has the same fixed layout.
            return a.writtenAt != b.writtenAt ? a.writtenAt > b.writtenAt : a.id > b.id;
        });
        m_rows = std::move(rows);
    } else {
        // Later batches go in one by one, keeping the newest-first order.
        for (ArchivedRecord& r : rows) insertSorted(std::move(r));
    }
    return true;
}

std::optional<std::vector<ArchivedRecord>> LocalRecordArchive::rowsAfter(std::int64_t id) const
{
    std::lock_guard lock(m_mutex);
    // The object's open table with nothing remembered of it, or one opened now when there is none:
    // it sees every row written so far, by this object or another.
    TableFile own;
    // Using the object's open table avoids keying a second one, and forgetCached makes it see rows
    // written by others.
    TableFile& table = m_table->isOpen() ? *m_table : own;
    if (&table == &own && !own.open(tablePath(), "archive.edb", m_password)) return std::nullopt;
    table.forgetCached();
    const int count = table.recordCount();
    std::vector<ArchivedRecord> rows;
    const bool snapshot = table.begin();
    // Rows are never removed and their IDs count up from 1, so row n normally holds ID n; a table
    // that says otherwise is read from its first row.
    int from = static_cast<int>(std::clamp<std::int64_t>(id + 1, 1, count + 1));
    if (from > 1 && from <= count) {
        table.goTo(from);
        if (table.readNumber(F_ID).value_or(0) != static_cast<double>(id + 1)) from = 1;
    }
    for (table.goTo(from); !table.atEnd(); table.skip()) {
        ArchivedRecord r = readRow(table);
        if (r.id > id) rows.push_back(std::move(r));
    }
    if (snapshot) table.rollback();
    // Oldest first by ID, whatever order the rows were stored in.
    std::sort(rows.begin(), rows.end(), [](const ArchivedRecord& a, const ArchivedRecord& b) { return a.id < b.id; });
    return rows;
}

std::optional<ArchivedRecord> LocalRecordArchive::recordAt(const ArchivePlace& place) const
{
    // Chained places never resolve here, and IDs start at 1.
    if (place.chained || place.number < 1) return std::nullopt;
    const auto rows = rowsAfter(place.number - 1);
    // The first row after the one before the asked ID must be exactly that ID; otherwise the
    // result is nullopt.
    if (!rows || rows->empty() || rows->front().id != place.number) return std::nullopt;
    return rows->front();
}

void LocalRecordArchive::insertSorted(ArchivedRecord record)
{
    // Inserts before the first row that is older, or equally old with a smaller ID, so m_rows
    // stays newest first.
    const auto at = std::find_if(m_rows.begin(), m_rows.end(), [&](const ArchivedRecord& r) {
        return r.writtenAt != record.writtenAt ? r.writtenAt < record.writtenAt : r.id < record.id;
    });
    m_rows.insert(at, std::move(record));
}

std::optional<std::string> LocalRecordArchive::keepFile(const std::string& source, const std::string& folder,
                                                        const std::string& stem, const std::string& extension,
                                                        std::string& hash) const
{
    // Tries stem.ext, then stem-2.ext up to stem-999.ext. Only a taken name moves on to the next,
    // and any other failure stops.
    for (int n = 1; n < 1000; ++n) {
        const std::string name = folder + "/" + stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + extension;
        bool exists = false;
        if (copyNew(source, m_folder + "/" + name, hash, exists)) return name;
        if (!exists) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ArchivedRecord> LocalRecordArchive::add(const RecordToKeep& record)
{
    std::lock_guard lock(m_mutex);
    if (!m_table->isOpen()) return std::nullopt;
    // records/<year>/<month>/, from the digits of the time written.
    const std::string digits = digitsOf(record.writtenAt);
    // Too few digits gives 0000 or 00, so the record still gets a folder.
    const std::string year = digits.size() >= 4 ? digits.substr(0, 4) : "0000";
    const std::string month = digits.size() >= 6 ? digits.substr(4, 2) : "00";
    const std::string folder = "records/" + year + "/" + month;
    std::error_code ec;
    // A records link is refused outright, so copies cannot land outside the archive folder.
    if (fs::is_symlink(m_folder + "/records", ec)) return std::nullopt;
    // records/, the year and the month are real folders of the owner's only (the names tell the
    // patients); one that an older version made open to others is narrowed, never widened.
    for (const std::string& part : {std::string("records"), "records/" + year, folder}) {
        const std::string path = m_folder + "/" + part;
        struct stat info {};
        // EEXIST is accepted, but lstat must then find a real folder, not a link or a file.
        if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
        // Clears the group and other bits only, never adding any.
        if ((info.st_mode & 077) != 0) ::chmod(path.c_str(), info.st_mode & 0700);
    }

    // substr(0, 14) takes up to 14 digits, and a shorter run is used whole.
    const std::string stem = safeFileNamePart(record.inpatientNumber) + "_" + safeFileNamePart(record.patientName) + "_" +
                             safeFileNamePart(record.kind) + "_" + safeFileNamePart(digits.substr(0, 14));
    ArchivedRecord kept;
    kept.inpatientNumber = record.inpatientNumber;
    kept.patientName = record.patientName;
    kept.kind = record.kind;
    kept.writtenAt = record.writtenAt;
    kept.writtenBy = record.writtenBy;
    const auto document = keepFile(record.documentPath, folder, stem, ".doc", kept.documentHash);
    if (!document) return std::nullopt;
    // A failed PDF copy also removes the document already kept, so no file is left without a row.
    const auto pdf = keepFile(record.pdfPath, folder, stem, ".pdf", kept.pdfHash);
    if (!pdf) {
        ::unlink((m_folder + "/" + *document).c_str());
        return std::nullopt;
    }
    // Both new names are synced before the row that names them is written.
    syncFolder(m_folder + "/" + folder);
    kept.documentFile = *document;
    kept.pdfFile = *pdf;
    // The next ID after every row of the table, whoever wrote them: the count is read inside the
    // write lock of the insert, so two writers never take the same ID.
    const bool transaction = m_table->begin();
    m_table->forgetCached();
    // m_lastId also covers IDs read from rows, so an ID above the row count is not reused.
    kept.id = std::max<std::int64_t>(m_lastId, m_table->recordCount()) + 1;
    const std::vector<std::string> values = {std::to_string(kept.id), kept.inpatientNumber, kept.patientName, kept.kind,
                                             kept.writtenAt, kept.writtenBy, kept.documentFile, kept.pdfFile,
                                             kept.documentHash, kept.pdfHash};
    bool added = m_table->add(values);
    // When begin fails, the row is added without a transaction and its result stands.
    if (transaction) {
        if (added) added = m_table->commit();
        else m_table->rollback();
    }
    // The row was not kept, so both copies are removed to keep the table and the files in step.
    if (!added) {
        ::unlink((m_folder + "/" + *document).c_str());
        ::unlink((m_folder + "/" + *pdf).c_str());
        return std::nullopt;
    }
    m_lastId = kept.id;
    // The cache takes the row only when it already held every earlier row; otherwise the next
    // open(true) reads it with the rest. Example: 10 cached rows and a count of 11 inserts it,
    // while a count of 12 means another writer's row is not cached, so it waits.
    if (m_rowsRead == m_table->recordCount() - 1) {
        insertSorted(kept);
        ++m_rowsRead;
    }
    return kept;
}

std::vector<ArchivedRecord> LocalRecordArchive::search(const ArchiveQuery& query) const
{
    std::lock_guard lock(m_mutex);
    std::vector<ArchivedRecord> out;
    for (const ArchivedRecord& r : m_rows) {
        if (!contains(r.patientName, query.name) || !contains(r.inpatientNumber, query.inpatientNumber)) continue;
        // The day is the first 10 characters of writtenAt, compared as text with fromDay and
        // toDay; both bounds are inclusive.
        const std::string_view day = std::string_view(r.writtenAt).substr(0, 10);
        if (!query.fromDay.empty() && day < query.fromDay) continue;
        if (!query.toDay.empty() && day > query.toDay) continue;
        out.push_back(r);
        // A limit of 0 means no limit; results keep the cache's newest-first order.
        if (query.limit && out.size() >= query.limit) break;
    }
    return out;
}

std::string LocalRecordArchive::localPath(const ArchivedRecord& record, bool pdf) const
{
    const std::string& name = pdf ? record.pdfFile : record.documentFile;
    // Names that fail plainRelative give an empty path, which callers read as missing.
    return plainRelative(name) ? m_folder + "/" + name : std::string();
}

KeptFileState LocalRecordArchive::verify(const ArchivedRecord& record, bool pdf) const
{
    const std::string path = localPath(record, pdf);
    std::error_code ec;
    // Missing covers a bad name, no file, or something that is not a regular file.
    if (path.empty() || !fs::is_regular_file(path, ec)) return KeptFileState::Missing;
    const std::string hash = fileHash(path);
    return !hash.empty() && hash == (pdf ? record.pdfHash : record.documentHash) ? KeptFileState::Intact
                                                                                 : KeptFileState::Changed;
}

void LocalRecordArchive::noteUse(const ArchivedRecord& record, const std::string& event, const std::string& user) const
{
    std::lock_guard lock(m_mutex);
    const std::string path = m_folder + "/mydata/trail.edb";
    std::error_code ec;
    // The trail table is created on first use. Each call opens its own TableFile and ignores a
    // failed open or add.
    if (!fs::exists(path, ec)) TableFile::create(path, trailFields(), m_password);
    TableFile trail;
    if (trail.open(path, "trail.edb", m_password)) trail.add({localNow(), event, std::to_string(record.id), user});
}

void LocalRecordArchive::noteCheck(const std::string& user) const { noteUse(ArchivedRecord{}, "核对档案", user); }

std::vector<std::string> LocalRecordArchive::trailOf(const ArchivedRecord& record) const
{
    // The first line is always the record's own writing, built from its fields, even when there is
    // no trail file.
    std::vector<std::string> lines{trailLine(record.writtenAt, "写入", record, record.writtenBy, "本机")};
    std::lock_guard lock(m_mutex);
    const std::string path = m_folder + "/mydata/trail.edb";
    std::error_code ec;
    TableFile trail;
    if (!fs::exists(path, ec) || !trail.open(path, "trail.edb", m_password)) return lines;
    // Matches trail rows on column 3, the record's ID, in table order.
    for (trail.first(); !trail.atEnd(); trail.skip())
        if (trail.readNumber(3).value_or(0) == static_cast<double>(record.id))
            lines.push_back(trailLine(trail.read(1), trail.read(2), record, trail.read(4), "本机"));
    return lines;
}

std::size_t LocalRecordArchive::size() const
{
    std::lock_guard lock(m_mutex);
    // Counts cached rows only; rows added by others since the last open are not included.
    return m_rows.size();
}

} // namespace ostrel
