#pragma once
// The template table mydata/muban.edb: categories and templates of record texts.  Records are
// reached by their ID field, so a deletion never makes an item open another record; a new ID is
// one more than the largest in the table (the record count + 1 in a table never purged).  One
// workstation is its only writer, so records carry no version.
#include "record/TemplateStore.h"

namespace ostrel {

class TableFile;

class LocalTemplateStore : public TemplateStore {
public:
    LocalTemplateStore();
    ~LocalTemplateStore() override;

    // Makes `folder`/mydata when missing, creates the table `fileName` there with its 21 fields
    // when missing, and opens it.  The table stays open while the store lives.  A read-only store
    // refuses every change.
    bool open(const std::string& folder, const std::string& fileName = "muban.edb", bool readOnly = false);
    // Opens an existing table file as it is (read-only).
    bool openFile(const std::string& path);
    // Writes `records` with their own IDs as a new table at `path` (in a folder that exists),
    // replacing the file there at once when complete (a failure leaves the old file).
    static bool writeCopy(const std::string& path, const std::vector<TemplateRecord>& records);

    bool isOpen() const override;
    StoreStatus status() override { return {m_readOnly, {}}; }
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
    bool goToId(std::int64_t id) const;
    TemplateRecord readCurrent() const;
    std::int64_t nextId() const;

    std::unique_ptr<TableFile> m_table;
    bool m_readOnly = false;
};

} // namespace ostrel
