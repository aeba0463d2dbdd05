/*
 * Stores record-text categories and templates in a local table whose 21 fields are built by
 * templateFields(). Records are found by linear scans on their ID field. Values are written
 * positionally: the 18 texts first, then ID, parent ID and name. Every change is refused on a
 * read-only store. writeCopy() builds a whole new table under a private name and renames it over
 * the target. Items, records and nextId() reuse the table's cursor, so each one starts again from
 * the first record.
 */
#include "record/LocalTemplateStore.h"

#include "core/TableFile.h"

#include <atomic>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace ostrel {
namespace {

// An absent number reads as ID 0; fractions are dropped.
std::int64_t toId(const std::optional<double>& value) { return value ? static_cast<std::int64_t>(*value) : 0; }

std::vector<FieldDef> templateFields()
{
    std::vector<FieldDef> fields;
    for (int f = 1; f <= kTemplateFieldCount; ++f) {
        // Only ID and parent ID are integers; every other field is memo text.
        const bool integer = f == F_ID || f == F_FID;
        fields.push_back({kTemplateFieldNames[f - 1], integer ? FieldType::Integer : FieldType::Memo, 0});
    }
    return fields;
}

std::vector<std::string> valuesOf(const TemplateRecord& record, std::int64_t id)
{
    // The order must follow the field order, because the values go to the table by position.
    std::vector<std::string> values(record.texts.begin(), record.texts.end());
    values.push_back(std::to_string(id));
    values.push_back(std::to_string(record.fid));
    values.push_back(record.name);
    return values;
}

} // namespace

LocalTemplateStore::LocalTemplateStore() : m_table(std::make_unique<TableFile>()) {}
LocalTemplateStore::~LocalTemplateStore() = default;

bool LocalTemplateStore::open(const std::string& folder, const std::string& fileName, bool readOnly)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path data = fs::path(folder) / "mydata";
    if (!fs::is_directory(data, ec)) fs::create_directories(data, ec);
    const fs::path file = data / fileName;
    // Created without a password, unlike the draft table.
    if (!fs::exists(file, ec)) TableFile::create(file.string(), templateFields());
    m_readOnly = readOnly;
    return m_table->open(file.string(), fileName);
}

bool LocalTemplateStore::openFile(const std::string& path)
{
    m_readOnly = true;
    return m_table->open(path, "templates");
}

bool LocalTemplateStore::writeCopy(const std::string& path, const std::vector<TemplateRecord>& records)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // A name of this writer's own: two programs on one run folder never write one file.
    static std::atomic<int> serial{0};
    // The name is unique per process and per call, so a failed earlier copy cannot clash with this
    // one.
    const std::string fresh = path + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    // Removes any leftover file from a failed earlier run before creating the new one.
    fs::remove(fresh, ec);
    {
        TableFile table;
        if (!TableFile::create(fresh, templateFields()) || !table.open(fresh, "copy")) return false;
        bool ok = table.begin();
        for (const TemplateRecord& r : records) ok = ok && table.add(valuesOf(r, r.id));
        ok = ok && table.commit();
        if (!ok) {
            table.closeAll();
            fs::remove(fresh, ec);
            return false;
        }
    }
    fs::rename(fresh, path, ec);
    return !ec;
}

bool LocalTemplateStore::isOpen() const { return m_table->isOpen(); }

int LocalTemplateStore::recordCount() { return m_table->recordCount(); }

std::vector<TemplateItem> LocalTemplateStore::items()
{
    std::vector<TemplateItem> out;
    if (!m_table->first()) return out;
    out.reserve(m_table->recordCount());
    // One pass of the table's own scan, collecting every record on the way, inside one
    // transaction so the pass reads a single snapshot (and the engine keeps its pages at hand).
    const bool snapshot = m_table->begin();
    m_table->find([&out](const TableFile& t) {
        out.push_back({toId(t.readNumber(F_ID)), toId(t.readNumber(F_FID)), t.read(F_模板名称)});
        // Returning false keeps find() going to the end, so the lambda visits every record.
        return false;
    });
    // The transaction only framed the read, so it is rolled back rather than committed.
    if (snapshot) m_table->rollback();
    return out;
}

std::vector<TemplateRecord> LocalTemplateStore::records()
{
    std::vector<TemplateRecord> out;
    if (!m_table->first()) return out;
    const bool snapshot = m_table->begin();
    for (; !m_table->atEnd(); m_table->skip()) out.push_back(readCurrent());
    if (snapshot) m_table->rollback();
    return out;
}

bool LocalTemplateStore::nameTaken(std::string_view name)
{
    if (!m_table->first()) return false;
    return m_table->find([&](const TableFile& t) { return t.read(F_模板名称) == name; });
}

std::int64_t LocalTemplateStore::nextId() const
{
    std::int64_t largest = 0;
    if (m_table->first())
        for (; !m_table->atEnd(); m_table->skip()) largest = std::max(largest, toId(m_table->readNumber(F_ID)));
    // A table whose IDs equal their record numbers goes on as count + 1.
    return std::max<std::int64_t>(largest, m_table->recordCount()) + 1;
}

bool LocalTemplateStore::addCategory(const std::string& name)
{
    if (!m_table->isOpen() || m_readOnly) return false;
    TemplateRecord category;
    // A category is a record whose 属于系统 text is the category mark.
    category.text(F_属于系统) = kCategoryMark;
    category.name = name;
    return m_table->add(valuesOf(category, nextId()));
}

bool LocalTemplateStore::addTemplate(const TemplateRecord& record)
{
    if (!m_table->isOpen() || m_readOnly) return false;
    return m_table->add(valuesOf(record, nextId()));
}

bool LocalTemplateStore::goToId(std::int64_t id) const
{
    if (!m_table->first()) return false;
    return m_table->find([id](const TableFile& t) { return toId(t.readNumber(F_ID)) == id; });
}

TemplateRecord LocalTemplateStore::readCurrent() const
{
    TemplateRecord r;
    // Fields 1 to 18 are the texts; ID, parent ID and name follow them.
    for (int f = 1; f <= 18; ++f) r.texts[f - 1] = m_table->read(f);
    r.id = toId(m_table->readNumber(F_ID));
    r.fid = toId(m_table->readNumber(F_FID));
    r.name = m_table->read(F_模板名称);
    return r;
}

std::optional<TemplateRecord> LocalTemplateStore::recordById(std::int64_t id)
{
    if (!goToId(id)) return std::nullopt;
    return readCurrent();
}

std::vector<TemplateRecord> LocalTemplateStore::recordsNamed(std::string_view name)
{
    std::vector<TemplateRecord> out;
    if (!m_table->first()) return out;
    while (m_table->find([&](const TableFile& t) { return t.read(F_模板名称) == name; })) {
        out.push_back(readCurrent());
        // Skipping past each match makes the next find look beyond it instead of matching the same
        // record again.
        m_table->skip();
    }
    return out;
}

// The version argument is ignored because local records carry no version.
StoreEdit LocalTemplateStore::rename(std::int64_t id, const std::string& name, std::int64_t)
{
    if (m_readOnly) return StoreEdit::Refused;
    if (!goToId(id)) return StoreEdit::Missing;
    return m_table->write(F_模板名称, name) ? StoreEdit::Done : StoreEdit::Refused;
}

StoreEdit LocalTemplateStore::remove(std::int64_t id, std::int64_t)
{
    if (m_readOnly) return StoreEdit::Refused;
    if (!goToId(id)) return StoreEdit::Missing;
    // The record is both marked and purged, so it no longer counts in recordCount().
    return m_table->markDeleted() && m_table->purge() ? StoreEdit::Done : StoreEdit::Refused;
}

} // namespace ostrel
