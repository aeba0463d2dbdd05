#include "record/TemplateStore.h"

#include "core/TableFile.h"

#include <filesystem>
#include <system_error>

namespace ostrel {
namespace {

std::int64_t toId(const std::optional<double>& value) { return value ? static_cast<std::int64_t>(*value) : 0; }

} // namespace

TemplateStore::TemplateStore() : m_table(std::make_unique<TableFile>()) {}
TemplateStore::~TemplateStore() = default;

bool TemplateStore::open(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path data = fs::path(folder) / "mydata";
    if (!fs::is_directory(data, ec)) fs::create_directories(data, ec);
    const fs::path file = data / "muban.edb";
    if (!fs::exists(file, ec)) {
        std::vector<FieldDef> fields;
        for (int f = 1; f <= kTemplateFieldCount; ++f) {
            const bool integer = f == F_ID || f == F_FID;
            fields.push_back({kTemplateFieldNames[f - 1], integer ? FieldType::Integer : FieldType::Memo, 0});
        }
        TableFile::create(file.string(), fields);
    }
    m_tableName = "muban.edb";
    return m_table->open(file.string(), m_tableName);
}

bool TemplateStore::isOpen() const { return m_table->isOpen(); }

int TemplateStore::recordCount() const { return m_table->recordCount(); }

std::vector<TemplateItem> TemplateStore::items() const
{
    std::vector<TemplateItem> out;
    if (!m_table->first()) return out;
    out.reserve(m_table->recordCount());
    // One pass of the table's own scan, collecting every record on the way, inside one
    // transaction so the pass reads a single snapshot (and the engine keeps its pages at hand).
    const bool snapshot = m_table->begin();
    m_table->find([&out](const TableFile& t) {
        out.push_back({toId(t.readNumber(F_ID)), toId(t.readNumber(F_FID)), t.read(F_模板名称)});
        return false;
    });
    if (snapshot) m_table->rollback();
    return out;
}

bool TemplateStore::nameTaken(std::string_view name) const
{
    if (!m_table->first()) return false;
    return m_table->find([&](const TableFile& t) { return t.read(F_模板名称) == name; });
}

std::int64_t TemplateStore::nextId() const
{
    std::int64_t largest = 0;
    if (m_table->first())
        for (; !m_table->atEnd(); m_table->skip()) largest = std::max(largest, toId(m_table->readNumber(F_ID)));
    // A table whose IDs equal their record numbers goes on as count + 1.
    return std::max<std::int64_t>(largest, m_table->recordCount()) + 1;
}

bool TemplateStore::addCategory(const std::string& name)
{
    if (!m_table->isOpen()) return false;
    std::vector<std::string> values(kTemplateFieldCount);
    values[F_属于系统 - 1] = kCategoryMark;
    values[F_ID - 1] = std::to_string(nextId());
    values[F_FID - 1] = "0";
    values[F_模板名称 - 1] = name;
    return m_table->add(values);
}

bool TemplateStore::addTemplate(const TemplateRecord& record)
{
    if (!m_table->isOpen()) return false;
    std::vector<std::string> values(record.texts.begin(), record.texts.end());
    values.push_back(std::to_string(nextId()));
    values.push_back(std::to_string(record.fid));
    values.push_back(record.name);
    return m_table->add(values);
}

bool TemplateStore::goToId(std::int64_t id) const
{
    if (!m_table->first()) return false;
    return m_table->find([id](const TableFile& t) { return toId(t.readNumber(F_ID)) == id; });
}

TemplateRecord TemplateStore::readCurrent() const
{
    TemplateRecord r;
    for (int f = 1; f <= 18; ++f) r.texts[f - 1] = m_table->read(f);
    r.id = toId(m_table->readNumber(F_ID));
    r.fid = toId(m_table->readNumber(F_FID));
    r.name = m_table->read(F_模板名称);
    return r;
}

std::optional<TemplateRecord> TemplateStore::recordById(std::int64_t id) const
{
    if (!goToId(id)) return std::nullopt;
    return readCurrent();
}

std::vector<TemplateRecord> TemplateStore::recordsNamed(std::string_view name) const
{
    std::vector<TemplateRecord> out;
    if (!m_table->first()) return out;
    while (m_table->find([&](const TableFile& t) { return t.read(F_模板名称) == name; })) {
        out.push_back(readCurrent());
        m_table->skip();
    }
    return out;
}

std::optional<std::string> TemplateStore::rename(std::int64_t id, const std::string& name)
{
    if (!goToId(id)) return std::nullopt;
    std::string before = m_table->read(F_模板名称);
    if (!m_table->write(F_模板名称, name)) return std::nullopt;
    return before;
}

bool TemplateStore::remove(std::int64_t id)
{
    if (!goToId(id)) return false;
    return m_table->markDeleted() && m_table->purge();
}

} // namespace ostrel
