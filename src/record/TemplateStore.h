#pragma once
// The template table mydata/muban.edb: categories and templates of record texts.  Records are
// reached by their ID field, so a deletion never makes an item open another record; a new ID is
// one more than the largest in the table (the record count + 1 in a table never purged).
#include "record/TemplateRecord.h"
#include "record/TemplateTree.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class TableFile;

class TemplateStore {
public:
    TemplateStore();
    ~TemplateStore();
    TemplateStore(const TemplateStore&) = delete;
    TemplateStore& operator=(const TemplateStore&) = delete;

    // Makes `folder`/mydata when missing, creates muban.edb there with its 21 fields when missing,
    // and opens it.  The table stays open while the store lives.
    bool open(const std::string& folder);
    bool isOpen() const;

    int recordCount() const;
    // ID, FID and name of every record, in table order.
    std::vector<TemplateItem> items() const;
    // Whether any record, category or template, carries exactly this name.
    bool nameTaken(std::string_view name) const;

    // New category named as typed; false when the table refused it.
    bool addCategory(const std::string& name);
    // New template; its ID is assigned here.  False when the table refused it.
    bool addTemplate(const TemplateRecord& record);

    std::optional<TemplateRecord> recordById(std::int64_t id) const;
    // Every record carrying this name, in table order.
    std::vector<TemplateRecord> recordsNamed(std::string_view name) const;

    // Renames the record; returns the name it carried before, nothing when there is no such record.
    std::optional<std::string> rename(std::int64_t id, const std::string& name);
    // Deletes the record for good; false when there is no such record.
    bool remove(std::int64_t id);

private:
    bool goToId(std::int64_t id) const;
    TemplateRecord readCurrent() const;
    std::int64_t nextId() const;

    std::unique_ptr<TableFile> m_table;
    std::string m_tableName;
};

} // namespace ostrel
