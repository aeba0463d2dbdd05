#pragma once
// The record archive on the hospital's shared database.  Every record is first kept in the
// workstation's own archive (so nothing waits on the server and nothing is lost while it is away),
// then sent with both files to the database.  The records kept locally and not yet sent wait in
// order (a mark in mydata/archive-sent holds the last local ID the server took) and go with the
// first add, search or sendWaiting() after the server answers again; each carries a key made from the record itself, so one sent twice is
// stored once.  Searches go to the server, with this workstation's unsent records beside them;
// while the server is away they go to the local archive, and whether it answers again is asked
// off the caller's thread (ServerCheck).  One object may be used from several
// threads.
#include "core/LocalRecordArchive.h"
#include "db/PgConnection.h"
#include "db/ServerCheck.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace ostrel {

class SettingsFile;

struct SharedArchiveOptions {
    std::string uri;
    std::string password;
    std::string runFolder;                        // the sent mark and the fetched files live here
    int connectSeconds = 3;
    std::chrono::milliseconds retryAfter{10000};  // between two tries while the server is away
};

// What sending the local records did.
struct SendCount {
    int sent = 0;      // records the server did not hold before
    int present = 0;   // records it already held
    int waiting = 0;   // records still to send (the server went away)
    bool ok = false;
};

class SharedRecordArchive : public RecordArchive {
public:
    SharedRecordArchive(SharedArchiveOptions options, std::unique_ptr<LocalRecordArchive> local);
    ~SharedRecordArchive() override;

    std::optional<ArchivedRecord> add(const RecordToKeep& record) override;
    std::vector<ArchivedRecord> search(const ArchiveQuery& query) const override;
    KeptFileState verify(const ArchivedRecord& record, bool pdf) const override;
    // A record of the database is fetched into records/shared/<id>/ of the run folder.
    std::string localPath(const ArchivedRecord& record, bool pdf) const override;

    // Sends the local records the server has not taken yet; with `everything`, every local record
    // (moving a workstation's archive to the server; those already there are not doubled).
    SendCount sendWaiting(bool everything = false);
    bool online() const;
    // The local records not sent yet.
    int waiting() const;
    // Waits until the check whether an absent server answers again, if one runs, has its answer.
    void waitForServerCheck() const;

private:
    bool reachable() const;
    SendCount sendLocked(bool everything) const;
    std::int64_t sentMark() const;
    void setSentMark(std::int64_t id) const;
    static bool fromDatabase(const ArchivedRecord& record);

    SharedArchiveOptions m_options;
    std::unique_ptr<LocalRecordArchive> m_local;
    mutable std::mutex m_mutex;
    mutable PgConnection m_db;
    mutable bool m_online = false;
    mutable bool m_tried = false;
    mutable ServerCheck m_check;
};

// The installation's archive for the run folder: the workstation's own archive (mydata/archive.edb,
// password "病历表密码"), on the shared database when data.ini names one in "共享数据库".  Null when
// the local archive cannot be opened.  `forSearch` false: an archive that only keeps records (the
// local rows are not read).
std::unique_ptr<RecordArchive> openRecordArchive(const std::string& runFolder, const SettingsFile& settings,
                                                 bool forSearch = true);

} // namespace ostrel
