#pragma once
// The record archive on the hospital's shared database.  Every record is first kept in the
// workstation's own archive (so nothing waits on the server and nothing is lost while it is away),
// then sent with both files to the database.  The outbox is the local archive table itself: every
// row that the sent marks (mydata/archive-sent) do not name as taken by the server, read from the
// table at each pass, never from what this object happened to read.  A thread of the archive's own
// sends after every record kept, and every few seconds while anything waits, so a server that
// answers again gets what waited without anyone asking.  A record that cannot be sent (its files
// unreadable, the server refusing it) stays in the outbox with its reason, and the records after
// it still go.  Each record carries a key made from the record itself, so one sent twice is stored
// once.  Searches go to the server, with this workstation's unsent records beside them; while the
// server is away they go to the local archive, and whether it answers again is asked off the
// caller's thread (ServerCheck).  One object may be used from several threads.
#include "core/LocalRecordArchive.h"
#include "db/PgConnection.h"
#include "db/ServerCheck.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

class SettingsFile;

struct SharedArchiveOptions {
    std::string uri;
    std::string password;
    std::string runFolder;                        // the sent marks and the opened files live here
    std::string localPassword;                    // of the workstation's tables (the remembered chain head)
    int connectSeconds = 3;
    std::chrono::milliseconds retryAfter{10000};  // between two tries while the server is away
};

// A record that a send left in the outbox, and why.
struct UnsentRecord {
    ArchivedRecord record;
    std::string reason;   // as OutboxState says it
    std::string detail;   // the server's or the system's words, for the person moving an archive
};

// What sending the local records did.
struct SendCount {
    int sent = 0;      // records the server did not hold before
    int present = 0;   // records it already held
    int waiting = 0;   // records still to send
    std::vector<UnsentRecord> unsent;   // those of them that were tried and failed
    bool tableRead = true;             // false: the local archive table itself could not be read
    bool ok = false;   // nothing waits
};

class SharedRecordArchive : public RecordArchive {
public:
    SharedRecordArchive(SharedArchiveOptions options, std::unique_ptr<LocalRecordArchive> local);
    // Stops the sending thread without waiting for it: a send under way ends on its own.
    ~SharedRecordArchive() override;

    // Reads the local archive's new rows (for the searches while the server is away).
    bool open(bool forSearch = true) override;
    // Keeps the record locally and hands it to the sending thread; returns without waiting for the
    // server.
    std::optional<ArchivedRecord> add(const RecordToKeep& record) override;
    std::vector<ArchivedRecord> search(const ArchiveQuery& query) const override;
    KeptFileState verify(const ArchivedRecord& record, bool pdf) const override;
    VerifiedFile readVerified(const ArchivedRecord& record, bool pdf) const override;
    bool checkFetches(const ArchivedRecord& record) const override;
    // A record of the database is fetched into records/shared/<id>/ of the run folder.
    std::string localPath(const ArchivedRecord& record, bool pdf) const override;
    void noteUse(const ArchivedRecord& record, const std::string& event, const std::string& user) const override;
    std::vector<std::string> trailOf(const ArchivedRecord& record) const override;
    void noteCheck(const std::string& user) const override;
    // A record on the server stands at its place in the chain; one not sent yet at its local number.
    std::optional<ArchivePlace> placeOf(const ArchivedRecord& record) const override;
    std::optional<ArchivedRecord> recordAt(const ArchivePlace& place) const override;
    // The server's chain and files, with the head this workstation remembers (moved on when all is
    // well); records not yet sent are checked in the workstation's own archive.
    ArchiveCheck checkArchive() const override;
    OutboxState outbox() const override;
    void watchOutbox(std::function<void(const OutboxState&)> changed) override;

    // Sends the local records the server has not taken yet, on the caller's thread; with
    // `everything`, every local record (moving a workstation's archive to the server; those already
    // there are not doubled).
    SendCount sendWaiting(bool everything = false);
    bool online() const;
    // The local records not sent yet, counted from the table.
    int waiting() const;
    // Waits until the check whether an absent server answers again, if one runs, has its answer.
    void waitForServerCheck() const;
    // Waits until the sending thread has finished a pass begun after everything kept so far, at
    // most `limit`; true when it has.
    bool waitForSending(std::chrono::milliseconds limit) const;
    // `taken` hears each record the moment the server is known to hold it (sent now, or found there
    // already), on the thread that sends; how long records wait between the workstation and the
    // server is measured by it.  An empty function stops the calls.
    void watchTaken(std::function<void(const ArchivedRecord&)> taken);

    struct Inner;

private:
    std::shared_ptr<Inner> m_inner;
};

// The installation's archive for the run folder: the workstation's own archive (mydata/archive.edb,
// password "病历表密码"), on the shared database when data.ini names one in "共享数据库".  Null when
// the local archive cannot be opened.  `forSearch` false: an archive that only keeps records (the
// local rows are not read).
std::unique_ptr<RecordArchive> openRecordArchive(const std::string& runFolder, const SettingsFile& settings,
                                                 bool forSearch = true);

// The outbox as the record writer's status line says it: "2 份病历尚未存入共享数据库：服务器拒绝写入";
// empty when nothing waits.
std::string outboxText(const OutboxState& state);

} // namespace ostrel
