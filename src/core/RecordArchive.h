#pragma once
// The record archive: every written record document and its PDF copy, kept for good with a row
// that finds them again (inpatient number, name, kind, when, by whom) and a hash of each file, so
// a file changed after writing is seen as changed.  This is the seam between the record writer
// and the store that keeps the records: the local engine (LocalRecordArchive: files under
// records/<year>/<month>/ of the run folder, rows in an enciphered local table) or a shared
// database server of the hospital beside it.  Qt-free.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A record to keep: its particulars and the two files just written (they stay where they are).
struct RecordToKeep {
    std::string inpatientNumber;
    std::string patientName;
    std::string kind;            // "入院记录" or "出院记录"
    std::string writtenAt;       // local time "yyyy-MM-dd hh:mm:ss"
    std::string writtenBy;       // the logged-in user's name
    std::string documentPath;    // the .doc just written
    std::string pdfPath;         // its PDF copy
};

struct ArchivedRecord {
    std::int64_t id = 0;         // unique in its archive, growing with each record kept
    std::string inpatientNumber;
    std::string patientName;
    std::string kind;
    std::string writtenAt;
    std::string writtenBy;
    std::string documentFile;    // as the engine names it (the local one: relative to the run folder)
    std::string pdfFile;
    std::string documentHash;    // hex BLAKE2b-256 of the file as kept
    std::string pdfHash;
};

// Where a record stands in its archive, as a copy handed out names it: its position in the shared
// database's chain and its chain hash, or, for a record kept only on this workstation, its number
// in the workstation's archive and the hash of its PDF.
struct ArchivePlace {
    bool chained = false;
    std::int64_t number = 0;
    std::string hash;            // hex, whole
    bool operator==(const ArchivePlace&) const = default;
};

// Every condition that is not empty must hold: the name and the inpatient number contain the
// given text; the day written ("yyyy-MM-dd") lies within fromDay..toDay, both included.
struct ArchiveQuery {
    std::string name;
    std::string inpatientNumber;
    std::string fromDay;
    std::string toDay;
    std::size_t limit = 0;       // 0: every match
};

enum class KeptFileState { Intact, Changed, Missing };

// A kept file read once and checked against its hash: `bytes` holds what was read when Intact.
struct VerifiedFile {
    KeptFileState state = KeptFileState::Missing;
    std::string bytes;
};

// What checking the whole archive found: a line per problem and a last line with the outcome.
struct ArchiveCheck {
    bool ok = false;
    std::string report;
};

// The records kept on this workstation that have not reached the hospital's server yet, and why
// the oldest of them waits ("共享数据库无法连接", "服务器拒绝写入", "病历文件无法读取").
struct OutboxState {
    int waiting = 0;
    std::string reason;
    bool operator==(const OutboxState&) const = default;
};

class RecordArchive {
public:
    virtual ~RecordArchive() = default;
    // Brings in what others kept since the object was made or last opened (the local engine reads
    // its table's new rows); false when the store cannot be read.  An engine that asks its store
    // on every search has nothing to do.  `forSearch` false: the object only keeps records.
    virtual bool open(bool /*forSearch*/ = true) { return true; }
    // Keeps copies of both files and adds the row; the row exists only when both copies are
    // complete.  Nothing on failure.
    virtual std::optional<ArchivedRecord> add(const RecordToKeep& record) = 0;
    // The matching records, newest first.
    virtual std::vector<ArchivedRecord> search(const ArchiveQuery& query) const = 0;
    // Whether the kept file (the PDF copy when `pdf`) is still the one written.
    virtual KeptFileState verify(const ArchivedRecord& record, bool pdf) const = 0;
    // A local path where the kept file can be read (opened, printed, copied).
    virtual std::string localPath(const ArchivedRecord& record, bool pdf) const = 0;
    // Reads the kept file once and checks exactly the bytes read: what is opened, printed or copied
    // afterwards is what was checked, never a second reading.
    virtual VerifiedFile readVerified(const ArchivedRecord& record, bool pdf) const;
    // True when checking the record's files means fetching them from elsewhere (a server): a list
    // of records leaves them unchecked until one is used.
    virtual bool checkFetches(const ArchivedRecord& /*record*/) const { return false; }

    // Checks every record of the archive: each kept file against its hash (and, on a server, the
    // chain of records).  May take long: call it on a worker.
    virtual ArchiveCheck checkArchive() const;
    // Leaves a trace of a use of the record ("查看PDF", "重新打印", "导出副本") by the program's user
    // in the archive's trail (the shared database's archive_trail, or the workstation's own table
    // mydata/trail.edb).
    virtual void noteUse(const ArchivedRecord& /*record*/, const std::string& /*event*/,
                         const std::string& /*user*/) const {}
    // Leaves a trace of a check of the whole archive ("核对档案") by the program's user.
    virtual void noteCheck(const std::string& /*user*/) const {}
    // The record's trail, oldest first, a line each: its writing, then every use noted.
    // "<time>  <event>  <类别> <姓名> 写于 <写成时间>  <who>  <where>".
    virtual std::vector<std::string> trailOf(const ArchivedRecord& /*record*/) const { return {}; }

    // Where the record stands (a record on the server: its place in the chain); nothing when that
    // cannot be read now.
    virtual std::optional<ArchivePlace> placeOf(const ArchivedRecord& record) const;
    // The record at a place a copy names; nothing when the archive holds none there.
    virtual std::optional<ArchivedRecord> recordAt(const ArchivePlace& place) const;

    // The records not yet on the server; an archive without one has none.
    virtual OutboxState outbox() const { return {}; }
    // Starts sending what waits, in the background, now and after every record kept; `changed`
    // (on the sending thread) hears each change of the outbox.  An empty function stops the calls.
    virtual void watchOutbox(std::function<void(const OutboxState&)> /*changed*/) {}
};

// Hex BLAKE2b-256 of a file's bytes; empty when it cannot be read.
std::string fileHash(const std::string& path);
// Hex BLAKE2b-256 of bytes in memory.
std::string bytesHash(std::string_view bytes);
// Hex SHA-256 of bytes in memory (the hash the database server can take too).
std::string sha256Hex(std::string_view bytes);
// The whole file; nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::string& path);
// Writes `bytes` to `path` all at once (a new file renamed over the old one), readable and
// writable by the owner only; the folders above are made, for the owner only.  False, and the old file untouched, on
// any failure.
bool replaceFile(const std::string& path, std::string_view bytes);

// A piece of outside text made safe for a file name: every character that could change a path or
// trouble a file system ("/", "\", ".", control characters, blanks and the other characters
// shells and file managers treat specially) becomes "_"; the result is cut to `maxBytes` bytes,
// never inside a character, and is "_" when nothing is left.
std::string safeFileNamePart(const std::string& text, std::size_t maxBytes = 48);

} // namespace ostrel
