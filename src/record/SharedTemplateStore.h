#pragma once
// The templates in the hospital's shared PostgreSQL database, read and written by every
// workstation.  IDs come from the database; every change raises the record's version, and a change
// made with an older version than the stored one is refused as Changed, so two workstations never
// silently overwrite each other.
//
// A local copy of every template is kept in mydata/muban-copy.edb: taken on a worker when the
// server answers at open or again after an absence, and whenever a tree read finds that records
// changed since the copy was taken.  While the server cannot be reached the store answers from
// that copy, refuses changes, and its status says so.  Once `retryAfter` has passed, a call asks
// on a worker whether the server answers again, and the first call after it did goes back to the
// server; no call waits for a server that does not answer.
#include "db/PgConnection.h"
#include "db/ServerCheck.h"
#include "record/LocalTemplateStore.h"

#include <chrono>

namespace ostrel {

struct SharedStoreOptions {
    std::string uri;
    std::string password;
    std::string runFolder;                        // the copy lives in its mydata/
    int connectSeconds = 3;
    std::chrono::milliseconds retryAfter{10000};  // between two tries while the server is away
};

// What moving a workstation's templates in did.
struct ImportCount {
    int added = 0;
    int present = 0;   // already in the database from an earlier move
    bool ok = false;
    std::string error;
};

class SharedTemplateStore : public TemplateStore {
public:
    explicit SharedTemplateStore(SharedStoreOptions options);
    ~SharedTemplateStore() override;

    // Connects, brings the schema up to date and takes the local copy; when the server cannot be
    // reached, or its schema is newer than this program knows, opens the copy instead.
    bool open();
    bool online() const { return m_online; }
    // Waits until the copy being taken, if any, is written.
    void waitForCopy();
    // Waits until the check whether an absent server answers again, if one runs, has its answer.
    void waitForServerCheck();

    // Adds a workstation's records (categories and templates, as read from its table): a category
    // joins one of the same name; a template is added under its category's new ID unless the same
    // template was moved in before.  All or nothing.
    ImportCount importRecords(const std::vector<TemplateRecord>& records);

    bool isOpen() const override;
    StoreStatus status() override;
    int recordCount() override;
    std::vector<TemplateItem> items() override;
    std::vector<TemplateRecord> records() override;
    bool nameTaken(std::string_view name) override;
    bool addCategory(const std::string& name) override;
    bool addTemplate(const TemplateRecord& record) override;
    std::optional<TemplateRecord> recordById(std::int64_t id) override;
    std::vector<TemplateRecord> recordsNamed(std::string_view name) override;
    StoreEdit rename(std::int64_t id, const std::string& name, std::int64_t seenVersion = kAnyVersion) override;
    StoreEdit remove(std::int64_t id, std::int64_t seenVersion = kAnyVersion) override;

private:
    bool connectAndCopy();
    // Online: true.  Offline: tries the server again when due; true when it answers.
    bool reachable();
    // A statement failed: when the server went away, switch to the copy.
    void failed(const PgResult& result);
    void goOffline(const std::string& why);
    std::string copyPath() const;
    bool insert(const TemplateRecord& record);
    // An UPDATE or DELETE of record `id` that matches only at the version seen.
    StoreEdit edit(const std::string& sql, const std::vector<PgParam>& params, std::int64_t id);
    std::vector<TemplateRecord> select(const std::string& where, const std::vector<PgParam>& params);

    class CopyKeeper;

    SharedStoreOptions m_options;
    std::shared_ptr<CopyKeeper> m_keeper;
    ServerCheck m_check;
    PgConnection m_db;
    std::unique_ptr<LocalTemplateStore> m_copy;   // open only while offline
    bool m_online = false;
    std::string m_problem;   // why the store works from its copy
    std::string m_copyTakenAt;
};

} // namespace ostrel
