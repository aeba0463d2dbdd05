/*
 * Checks and records the shared archive's hash chain and its trail of events. chainText and
 * chainHash rebuild a row's hash from the hash stored before it. verifyArchiveChain reads every
 * row in chain order, recomputes each link, and gathers gaps, shared places, mismatches and a
 * vanished remembered head into a ChainCheck; chainReport turns that into text. RememberedHead
 * keeps the last head seen in a local enciphered table, opened once and reused under its mutex.
 * noteArchiveEvent adds trail rows, which archiveTrail and recordTrail read back merged with each
 * record's own writing.
 */
#include "db/ArchiveChain.h"

#include "core/TableFile.h"

#include <filesystem>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::string describe(const ArchivedRecord& r)
{
    return "住院号 " + r.inpatientNumber + "，" + r.patientName + "，" + r.kind + "，写于 " + r.writtenAt;
}

} // namespace

std::string chainText(const std::string& previousHash, const ChainRow& row)
{
    const ArchivedRecord& r = row.record;
    // The order and number of parts must stay as the server joins them; a moved part changes every
    // row's hash.
    const std::string parts[] = {previousHash,  std::to_string(row.position), row.recordKey, r.inpatientNumber,
                                 r.patientName, r.kind,  r.writtenAt,   r.writtenBy,     r.documentHash,
                                 r.pdfHash,     row.documentSha256, row.pdfSha256, row.writerRole,
                                 row.workstation};
    // Joined as concat_ws(E'\x1f', ...) joins them: a separator between every two parts.
    std::string text = parts[0];
    for (std::size_t i = 1; i < std::size(parts); ++i) text += '\x1f' + parts[i];
    return text;
}

std::string chainHash(const std::string& previousHash, const ChainRow& row)
{
    return sha256Hex(chainText(previousHash, row));
}

ChainCheck verifyArchiveChain(PgConnection& db, const std::optional<ChainHead>& remembered)
{
    ChainCheck check;
    // The files' hashes are taken by the server from the bytes stored now; only they cross the
    // network, not the files.
    const PgResult rows = db.exec(
        "SELECT id, chain_position, record_key, \"住院号\", \"姓名\", \"类别\", \"写成时间\", \"书写人\","
        " \"病历哈希\", \"PDF哈希\", encode(sha256(document), 'hex'), encode(sha256(pdf), 'hex'),"
        " writer_role, workstation, chain_hash FROM records ORDER BY chain_position, id");
    // On failure `read` stays false and `records` stays 0, so chainReport shows only the error.
    if (!rows.ok()) {
        check.error = rows.error();
        return check;
    }
    check.read = true;
    check.records = rows.rows();
    // Starts empty, so the first row's hash is taken over an empty predecessor.
    std::string previous;
    std::int64_t place = 0;
    bool rememberedFound = false;
    for (int i = 0; i < rows.rows(); ++i) {
        ChainRow row;
        row.id = rows.number(i, 0);
        row.position = rows.number(i, 1);
        row.recordKey = rows.text(i, 2);
        row.record.id = row.id;
        row.record.inpatientNumber = rows.text(i, 3);
        row.record.patientName = rows.text(i, 4);
        row.record.kind = rows.text(i, 5);
        row.record.writtenAt = rows.text(i, 6);
        row.record.writtenBy = rows.text(i, 7);
        row.record.documentHash = rows.text(i, 8);
        row.record.pdfHash = rows.text(i, 9);
        row.documentSha256 = rows.text(i, 10);
        row.pdfSha256 = rows.text(i, 11);
        row.writerRole = rows.text(i, 12);
        row.workstation = rows.text(i, 13);
        row.chainHash = rows.text(i, 14);
        // A row whose predecessor is gone cannot be checked against it: the removal is named.
        bool checkable = true;
        // Example: place 3 and position 5 names the single place 4; position 7 names places 4 to
        // 6.
        if (row.position > place + 1) {
            checkable = false;
            const std::string gap = row.position == place + 2
                                        ? "第 " + std::to_string(place + 1) + " 份"
                                        : "第 " + std::to_string(place + 1) + " 至 " + std::to_string(row.position - 1) + " 份";
            check.problems.push_back({{}, place + 1, "链中" + gap + "病历已被删除"});
        } else if (row.position <= place) {
            check.problems.push_back({row.record, row.position, describe(row.record) + "：与另一份病历占同一链位"});
        }
        // An unchecked row still becomes the predecessor of the next, so a gap is reported once
        // and not as a mismatch too.
        if (checkable && chainHash(previous, row) != row.chainHash)
            check.problems.push_back({row.record, row.position,
                                      describe(row.record) + "：内容或文件与链不符（已被改动，或不按顺序插入）"});
        if (remembered && row.position == remembered->position && row.chainHash == remembered->hash)
            rememberedFound = true;
        // The next row is checked against what is stored, so one change is named once.
        previous = row.chainHash;
        // Taking the maximum keeps a repeated place from making a false gap. For positions 1, 2,
        // 2, 3 the place stays 2, and 3 follows it.
        place = std::max(place, row.position);
        // Rows come sorted by place, so the last one read is the head.
        check.head = ChainHead{row.position, row.chainHash};
    }
    // A remembered place of 0 stands for no head kept, and it is not looked for.
    if (remembered && remembered->position > 0 && !rememberedFound)
        check.problems.push_back({{}, remembered->position,
                                  "本工作站记得的链头（第 " + std::to_string(remembered->position) +
                                      " 份）已不在链中：档案被整体改写过"});
    return check;
}

std::optional<ChainHead> currentChainHead(PgConnection& db)
{
    const PgResult r = db.exec("SELECT chain_position, chain_hash FROM records ORDER BY chain_position DESC LIMIT 1");
    // A failed query and an empty archive both give nothing.
    if (!r.ok() || r.rows() == 0) return std::nullopt;
    return ChainHead{r.number(0, 0), r.text(0, 1)};
}

std::string chainReport(const ChainCheck& check)
{
    if (!check.read) return "病历档案无法读取：" + check.error + "\n";
    std::string out;
    for (const ChainProblem& p : check.problems) out += p.what + "\n";
    // With no problems the joined lines are empty, and the single line with the total is returned
    // instead.
    if (check.problems.empty())
        return "病历档案核对无误：共 " + std::to_string(check.records) + " 份，链完整，文件与哈希相符\n";
    return out + "病历档案核对发现 " + std::to_string(check.problems.size()) + " 处问题（共 " +
           std::to_string(check.records) + " 份）\n";
}

RememberedHead::RememberedHead(std::string runFolder, std::string password)
    : m_path(runFolder + "/mydata/archive-head.edb"), m_password(std::move(password))
{
}

RememberedHead::~RememberedHead() = default;

namespace {

const std::vector<FieldDef>& headFields()
{
    static const std::vector<FieldDef> fields = {{"链位置", FieldType::Integer}, {"链哈希", FieldType::Memo}};
    return fields;
}

} // namespace

// Callers hold m_mutex. A table that cannot be made or opened gives null, and the next call tries
// again.
TableFile* RememberedHead::table(bool make) const
{
    if (m_table && m_table->isOpen()) {
        // What another object or program wrote since is read again.
        m_table->forgetCached();
        return m_table.get();
    }
    std::error_code ec;
    if (!fs::exists(m_path, ec)) {
        if (!make) return nullptr;
        fs::create_directories(fs::path(m_path).parent_path(), ec);
        // Made empty, with a place and a hash field, keyed by the same password as the archive.
        if (!TableFile::create(m_path, headFields(), m_password)) return nullptr;
    }
    auto opened = std::make_unique<TableFile>();
    if (!opened->open(m_path, "archive-head.edb", m_password)) return nullptr;
    m_table = std::move(opened);
    return m_table.get();
}

bool RememberedHead::prepare() const
{
    std::lock_guard lock(m_mutex);
    return table(true) != nullptr;
}

std::optional<ChainHead> RememberedHead::load() const
{
    std::lock_guard lock(m_mutex);
    TableFile* t = table(false);
    // Nothing when the file is absent, cannot be opened, or holds no row.
    if (!t || !t->first() || t->atEnd()) return std::nullopt;
    // The place is stored as a number and read back as a double; an unreadable one counts as 0.
    return ChainHead{static_cast<std::int64_t>(t->readNumber(1).value_or(0)), t->read(2)};
}

bool RememberedHead::save(const ChainHead& head) const
{
    std::lock_guard lock(m_mutex);
    TableFile* t = table(true);
    if (!t) return false;
    // Read and written in one transaction, so a head another program saves meanwhile is not lost.
    const bool transaction = t->begin();
    // Dropped again after begin, so the row compared below is the one read inside the transaction.
    t->forgetCached();
    bool ok = true;
    if (!t->first() || t->atEnd()) {
        ok = t->add({std::to_string(head.position), head.hash});
    } else {
        const double kept = t->readNumber(1).value_or(0);
        const bool same = kept == static_cast<double>(head.position) && t->read(2) == head.hash;
        // Example: kept 10 and saving 8 leaves 10 and returns true. Saving 12 writes both fields.
        // Saving the same head writes nothing.
        if (kept <= static_cast<double>(head.position) && !same)
            ok = t->write(1, std::to_string(head.position)) && t->write(2, head.hash);
    }
    // Without a transaction the writes stand as made, and their result is returned.
    if (!transaction) return ok;
    if (ok) return t->commit();
    t->rollback();
    return false;
}

bool noteArchiveEvent(PgConnection& db, std::int64_t recordId, const std::string& event, const std::string& programUser)
{
    // A record ID of 0 or less is stored as NULL, which marks an event for the whole archive.
    return db.exec("INSERT INTO archive_trail (event, record_id, program_user) VALUES ($1, $2, $3)",
                   {event, recordId > 0 ? PgParam(recordId) : PgParam::null(), programUser})
        .ok();
}

namespace {

// The trail of the records that `where` (over records r0, with $1) picks.
std::optional<std::vector<std::string>> trailWhere(PgConnection& db, const std::string& where, const PgParam& value)
{
    // `where` is spliced in twice with the same $1. The record's own row appears as the writing
    // event with seq 0, and trail rows use their IDs, which order events that share a time. A
    // missing client address is shown as the local mark.
    const PgResult rows = db.exec(
        "SELECT to_char(e.at, 'YYYY-MM-DD HH24:MI:SS'), e.event, r.\"类别\", r.\"姓名\", r.\"写成时间\", e.who,"
        " e.db_role, e.workstation, coalesce(host(e.client_address), '本机')"
        " FROM (SELECT id AS record_id, received_at AS at, '写入' AS event, \"书写人\" AS who, writer_role AS db_role,"
        "              workstation, client_address, 0 AS seq FROM records r0 WHERE " + where +
        "       UNION ALL"
        "       SELECT t.record_id, t.at, t.event, t.program_user, t.db_role, t.workstation, t.client_address, t.id"
        "       FROM archive_trail t JOIN records r0 ON r0.id = t.record_id WHERE " + where + ") e"
        " JOIN records r ON r.id = e.record_id ORDER BY e.at, e.seq",
        {value});
    // A failed query gives nothing, which is distinct from an empty trail.
    if (!rows.ok()) return std::nullopt;
    std::vector<std::string> lines;
    for (int i = 0; i < rows.rows(); ++i)
        lines.push_back(rows.text(i, 0) + "  " + rows.text(i, 1) + "  " + rows.text(i, 2) + " " + rows.text(i, 3) +
                        " 写于 " + rows.text(i, 4) + "  " + rows.text(i, 5) + "  " + rows.text(i, 6) + " @ " +
                        rows.text(i, 7) + " (" + rows.text(i, 8) + ")");
    return lines;
}

} // namespace

std::optional<std::vector<std::string>> archiveTrail(PgConnection& db, const std::string& number)
{
    return trailWhere(db, "r0.\"住院号\" = $1", number);
}

std::optional<std::vector<std::string>> recordTrail(PgConnection& db, std::int64_t id)
{
    return trailWhere(db, "r0.id = $1", id);
}

} // namespace ostrel
