/*
 * Keeps each user's record-writer draft in an enciphered local table, one record per user, and
 * packs the form texts into a single length-prefixed value. Every change runs inside one table
 * transaction: save reuses or adds the user's record, and clear removes every record of the user.
 * open() must succeed before any of the other calls do anything; until then they return false or
 * nothing.
 */
#include "record/DraftJournal.h"

#include "core/TableFile.h"

#include <charconv>
#include <filesystem>
#include <system_error>

namespace ostrel {
namespace {

// Numbering starts at 1 to match the table's field numbers, and the order must match schema().
enum Field { F_用户 = 1, F_保存时间, F_内容 };

const std::vector<FieldDef>& schema()
{
    static const std::vector<FieldDef> fields = {
        {"用户", FieldType::Memo}, {"保存时间", FieldType::Memo}, {"内容", FieldType::Memo}};
    return fields;
}

constexpr std::string_view kMark = "draft1:";

void putText(std::string& out, std::string_view text)
{
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

// Reads one "<length>:<bytes>" piece and advances `in` past it. From "3:abc5:…" it returns "abc"
// and leaves "5:…". An empty or non-numeric length, or a length beyond the bytes left, gives
// nothing and leaves `in` as it was.
std::optional<std::string_view> takeText(std::string_view& in)
{
    const auto colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::size_t n = 0;
    const auto [end, error] = std::from_chars(in.data(), in.data() + colon, n);
    if (error != std::errc() || end != in.data() + colon || n > in.size() - colon - 1) return std::nullopt;
    const std::string_view text = in.substr(colon + 1, n);
    in.remove_prefix(colon + 1 + n);
    return text;
}

} // namespace

// "draft1:" <pair count> ":" then each name and text as <length> ":" <bytes>; the count and the
// lengths make a cut value fail to decode.
std::string encodeDraftTexts(const FormTexts& texts)
{
    std::string out(kMark);
    out += std::to_string(texts.size());
    out += ':';
    // Example: {"a": "xy"} encodes as "draft1:1:1:a2:xy".
    for (const auto& [name, text] : texts) {
        putText(out, name);
        putText(out, text);
    }
    return out;
}

std::optional<FormTexts> decodeDraftTexts(std::string_view value)
{
    if (value.substr(0, kMark.size()) != kMark) return std::nullopt;
    value.remove_prefix(kMark.size());
    const auto colon = value.find(':');
    std::size_t count = 0;
    if (colon == std::string_view::npos) return std::nullopt;
    const auto [end, error] = std::from_chars(value.data(), value.data() + colon, count);
    if (error != std::errc() || end != value.data() + colon) return std::nullopt;
    value.remove_prefix(colon + 1);
    FormTexts texts;
    for (std::size_t i = 0; i < count; ++i) {
        const auto name = takeText(value);
        if (!name) return std::nullopt;
        const auto text = takeText(value);
        if (!text) return std::nullopt;
        // If a name appears twice, the map keeps its first text.
        texts.emplace(std::string(*name), std::string(*text));
    }
    // Leftover bytes after the counted pairs mean the value is not a whole draft.
    if (!value.empty()) return std::nullopt;
    return texts;
}

DraftJournal::DraftJournal(std::string folder, std::string password, std::string user)
    : m_folder(std::move(folder)), m_password(std::move(password)), m_user(std::move(user)),
      m_table(std::make_unique<TableFile>())
{
}

DraftJournal::~DraftJournal() = default;

std::string DraftJournal::tablePath() const { return m_folder + "/mydata/draft.edb"; }

bool DraftJournal::open()
{
    std::error_code ec;
    // Folder errors are ignored here; they surface when the table cannot be created or opened.
    std::filesystem::create_directories(m_folder + "/mydata", ec);
    const std::string path = tablePath();
    if (!std::filesystem::exists(path, ec)) TableFile::create(path, schema(), m_password);
    // Closes whatever is open first, so calling open() again reopens the table cleanly.
    m_table->closeAll();
    return m_table->open(path, "draft.edb", m_password);
}

bool DraftJournal::goToUser() const
{
    if (!m_table->first()) return false;
    // The search starts again from the first record and passes over deleted records. It leaves the
    // table on the user's record when found.
    return m_table->find([this](const TableFile& t) { return !t.isDeleted() && t.read(F_用户) == m_user; });
}

bool DraftJournal::save(const Draft& draft)
{
    if (!m_table->isOpen() || !m_table->begin()) return false;
    // The user's existing record is overwritten in place; a blank one is added only for a new
    // user.
    bool ok = goToUser() || m_table->addBlank();
    ok = ok && m_table->write(F_用户, m_user) && m_table->write(F_保存时间, draft.savedAt) &&
         m_table->write(F_内容, encodeDraftTexts(draft.texts));
    if (!ok) {
        m_table->rollback();
        return false;
    }
    return m_table->commit();
}

std::optional<Draft> DraftJournal::load() const
{
    if (!m_table->isOpen() || !goToUser()) return std::nullopt;
    auto texts = decodeDraftTexts(m_table->read(F_内容));
    // A content value that does not decode is treated as no draft at all.
    if (!texts) return std::nullopt;
    return Draft{m_table->read(F_保存时间), std::move(*texts)};
}

bool DraftJournal::clear()
{
    if (!m_table->isOpen() || !m_table->begin()) return false;
    bool ok = true;
    while (ok && goToUser()) ok = m_table->markDeleted() && m_table->purge();
    if (!ok) {
        m_table->rollback();
        return false;
    }
    return m_table->commit();
}

} // namespace ostrel
