#pragma once
// What makes the shared archive defensible from any workstation.  The server gives each archived
// row a place in a chain and a chain hash over the row before it (schema 004); verifyArchiveChain
// recomputes the chain here, from the first row, with the files' hashes as the server computes them
// from the stored bytes now, so a row changed (or a file changed with its hash), a row removed and
// a row slipped in out of order are each named.  A rewrite of the whole chain is found by the head
// each workstation remembers in its own enciphered table (mydata/archive-head.edb): that place must
// still hold that hash.  Views, reprints, exports and checks of a record leave rows in
// archive_trail; archiveTrail gives a patient's records' events, writing included, oldest first.
#include "core/RecordArchive.h"
#include "db/PgConnection.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class TableFile;

// A place in the chain and the hash it had.
struct ChainHead {
    std::int64_t position = 0;
    std::string hash;
    bool operator==(const ChainHead&) const = default;
};

// The text the chain hash of a row is taken over, as the server's records_chain_text makes it.
struct ChainRow {
    std::int64_t id = 0;
    std::int64_t position = 0;
    std::string recordKey;
    ArchivedRecord record;         // particulars and the workstation's hashes of the files
    std::string documentSha256;    // of the stored bytes
    std::string pdfSha256;
    std::string writerRole;
    std::string workstation;
    std::string chainHash;         // as stored
};
std::string chainText(const std::string& previousHash, const ChainRow& row);
// Hex SHA-256 of the chain text.
std::string chainHash(const std::string& previousHash, const ChainRow& row);

struct ChainProblem {
    ArchivedRecord record;     // empty particulars for a place that is missing
    std::int64_t position = 0;
    std::string what;          // for the person checking
};

struct ChainCheck {
    bool read = false;         // the archive could be read at all
    std::string error;
    int records = 0;
    std::vector<ChainProblem> problems;
    std::optional<ChainHead> head;   // the last place and its hash as stored
    bool ok() const { return read && problems.empty(); }
};

// Reads every row in the order of the chain and checks it; `remembered`, when given, must still be
// in the chain.
ChainCheck verifyArchiveChain(PgConnection& db, const std::optional<ChainHead>& remembered);
// The last place of the chain as stored; nothing when empty or unreadable.
std::optional<ChainHead> currentChainHead(PgConnection& db);
// The report of a check, one line per problem and a last line with the outcome.
std::string chainReport(const ChainCheck& check);

// The head this workstation saw last, kept in its own enciphered table.  The object keeps the table
// open once it has read or written it (keying a table derives its key, which takes a noticeable
// while), and sees what others wrote to it meanwhile.  One object may be used from several threads.
class RememberedHead {
public:
    RememberedHead(std::string runFolder, std::string password);
    ~RememberedHead();
    RememberedHead(const RememberedHead&) = delete;
    RememberedHead& operator=(const RememberedHead&) = delete;
    const std::string& path() const { return m_path; }   // the table, keyed like the archive
    std::optional<ChainHead> load() const;
    // Keeps `head` unless the one kept is further along the chain.
    bool save(const ChainHead& head) const;
    // Opens the table (made empty when missing), so that the first save does not wait for its key.
    bool prepare() const;

private:
    // The table, opened (and made when `make`) on first use; null when it cannot be.
    TableFile* table(bool make) const;

    std::string m_path;
    std::string m_password;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<TableFile> m_table;
};

// Events of the trail ("查看PDF", "重新打印", "导出副本", "核对档案"); writing is the record's own row.
// `recordId` 0: the event concerns the whole archive (a check), kept without a record.
bool noteArchiveEvent(PgConnection& db, std::int64_t recordId, const std::string& event, const std::string& programUser);
// One line per event of the records of the inpatient `number`, oldest first:
// "<server time>  <event>  <类别> <姓名> 写于 <写成时间>  <who>  <database role> @ <workstation> (<address>)".
// Nothing when the trail cannot be read.
std::optional<std::vector<std::string>> archiveTrail(PgConnection& db, const std::string& number);
// The same for one archived record, by its ID in the database.
std::optional<std::vector<std::string>> recordTrail(PgConnection& db, std::int64_t id);

} // namespace ostrel
