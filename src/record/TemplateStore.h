#pragma once
// Where the record writer keeps its templates.  Two engines stand behind this one interface: the
// workstation's own table mydata/muban.edb (LocalTemplateStore, the default) and the hospital's
// shared PostgreSQL database (SharedTemplateStore), chosen by the installation setting
// "共享数据库".  Every engine reaches records by their ID and hands out IDs of its own.
#include "record/TemplateRecord.h"
#include "record/TemplateTree.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class SettingsFile;

// A change asked with the version last read of the record; kAnyVersion changes it whatever
// happened since (the user chose to overwrite).
inline constexpr std::int64_t kAnyVersion = 0;

enum class StoreEdit {
    Done,
    Missing,   // no record with that ID (any more)
    Changed,   // someone else changed the record since the caller read it; nothing written
    Refused,   // the store cannot write now (read-only copy, server failure)
};

struct StoreStatus {
    bool readOnly = false;
    std::string text;   // what the window shows about the store; empty for the local table
};

class TemplateStore {
public:
    virtual ~TemplateStore() = default;

    virtual bool isOpen() const = 0;
    // Asking may try an absent server again.
    virtual StoreStatus status() = 0;

    virtual int recordCount() = 0;
    // ID, FID, name and version of every record, in table order.
    virtual std::vector<TemplateItem> items() = 0;
    // Every record with all its fields, in table order.
    virtual std::vector<TemplateRecord> records() = 0;
    // Whether any record, category or template, carries exactly this name.
    virtual bool nameTaken(std::string_view name) = 0;

    // New category named as typed; false when the store refused it.
    virtual bool addCategory(const std::string& name) = 0;
    // New template; its ID is assigned by the store.  False when the store refused it.
    virtual bool addTemplate(const TemplateRecord& record) = 0;

    virtual std::optional<TemplateRecord> recordById(std::int64_t id) = 0;
    // Every record carrying this name, in table order.
    virtual std::vector<TemplateRecord> recordsNamed(std::string_view name) = 0;

    virtual StoreEdit rename(std::int64_t id, const std::string& name, std::int64_t seenVersion = kAnyVersion) = 0;
    // Deletes the record for good.
    virtual StoreEdit remove(std::int64_t id, std::int64_t seenVersion = kAnyVersion) = 0;
};

// The installation's store for the run folder: the shared database when data.ini names one in
// "共享数据库" (password "共享数据库密码"), else mydata/muban.edb, made when missing.
std::unique_ptr<TemplateStore> openTemplateStore(const std::string& runFolder, const SettingsFile& settings);

} // namespace ostrel
