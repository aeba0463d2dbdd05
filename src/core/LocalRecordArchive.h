#pragma once
// The record archive of one workstation: the kept files under records/<year>/<month>/ of a
// folder (the run folder), the rows in the enciphered local table mydata/archive.edb beside them.
// The rows are read once at open and kept in memory, newest first, so a search is a pass over
// memory; each add goes to the table first.  One object may be used from several threads.
#include "core/RecordArchive.h"

#include <memory>
#include <mutex>

namespace ostrel {

class TableFile;

class LocalRecordArchive : public RecordArchive {
public:
    // `folder` is the run folder; `password` enciphers the table (empty: none).
    LocalRecordArchive(std::string folder, std::string password);
    ~LocalRecordArchive() override;

    // Creates mydata/archive.edb when missing and reads its rows (unless `readRows` is false: an
    // object that only keeps records need not).  False when the table cannot be opened (a wrong
    // password, a file that is no table).  Opening again reads the rows others added meanwhile.
    bool open(bool readRows = true) override;

    std::optional<ArchivedRecord> add(const RecordToKeep& record) override;
    std::vector<ArchivedRecord> search(const ArchiveQuery& query) const override;
    KeptFileState verify(const ArchivedRecord& record, bool pdf) const override;
    std::string localPath(const ArchivedRecord& record, bool pdf) const override;
    void noteUse(const ArchivedRecord& record, const std::string& event, const std::string& user) const override;
    std::vector<std::string> trailOf(const ArchivedRecord& record) const override;
    // A check of the whole archive is kept in the trail as record 0.
    void noteCheck(const std::string& user) const override;
    // The row with the place's number, read from the table.
    std::optional<ArchivedRecord> recordAt(const ArchivePlace& place) const override;

    // Every row with an ID above `id`, oldest first, read from the table itself (whatever this
    // object read at open); nothing when the table cannot be read.
    std::optional<std::vector<ArchivedRecord>> rowsAfter(std::int64_t id) const;

    std::size_t size() const;
    // The table file, for tests and tools.
    std::string tablePath() const;

private:
    std::optional<std::string> keepFile(const std::string& source, const std::string& folder, const std::string& stem,
                                        const std::string& extension, std::string& hash) const;
    void insertSorted(ArchivedRecord record);

    std::string m_folder;
    std::string m_password;
    mutable std::mutex m_mutex;
    std::unique_ptr<TableFile> m_table;
    std::vector<ArchivedRecord> m_rows;   // newest first
    std::int64_t m_lastId = 0;
    int m_rowsRead = 0;                   // table rows read into m_rows, from the first
};

} // namespace ostrel
