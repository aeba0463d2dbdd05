#pragma once
// Local record tables: one file per table, fixed typed fields, records numbered from 1 in the
// order they were added.  A TableFile object holds any number of open tables under their names,
// one of them current, and one current record position in each.  Every call acts on the current
// table; with no table open it fails (false, empty text, 0) and changes nothing.
//
// Positions run from 1 to count + 1.  Position count + 1 is the end position: no current record,
// reads give the empty text and writes fail.  An empty table stands at its end position 1.
// Deleting only marks a record; it stays readable and counted until purge() removes every marked
// record for good and renumbers the rest.
//
// Values are UTF-8 texts at the interface: integers in decimal, single-precision numbers as
// printf "%.6g".  Written texts become numbers the way a typed number is read (not a number: 0).
// Each write is one transaction, so a process killed in the middle leaves the file consistent;
// begin()/commit() group several writes into one.  An open table reads ahead and remembers its
// record count: it sees its own changes at once and another writer's after opening it again.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class FieldType { Integer, Text, Memo, Single };

struct FieldDef {
    std::string name;
    FieldType type = FieldType::Memo;
    int maxLength = 0;   // Text only: longest value in GBK bytes (longer values are cut); 0 = none
};

class TableFile {
public:
    TableFile();
    ~TableFile();   // closes every table
    TableFile(const TableFile&) = delete;
    TableFile& operator=(const TableFile&) = delete;

    // Makes an empty table file.  Fails when the file already exists, when a field has no name or
    // two fields share one.  With a password the file is enciphered and opens only with it.
    static bool create(const std::string& path, const std::vector<FieldDef>& fields,
                       const std::string& password = {});

    // Whether `path` is a table file that opens without a password (made without one).
    static bool isClear(const std::string& path);
    // Writes the clear table `path` enciphered with `password` into the new file `target` (never
    // over an existing one), with the mode of `path`, and checks that it opens with the password and
    // holds the same fields and records.  `path` is not changed; on failure no target is left.
    static bool encipheredCopy(const std::string& path, const std::string& target, const std::string& password);

    // Opens a table and makes it current, standing at record 1.  Its name for close() and
    // select() is `tableName`, else the file name without folder.  A wrong or missing password,
    // a file that is not a table, or a name already open fails.
    bool open(const std::string& path, const std::string& tableName = {}, const std::string& password = {});
    // Closes the named table, or the current one when no name is given.  Closing the current
    // table leaves no table current.
    bool close(const std::string& tableName = {});
    void closeAll();
    // Makes another open table current.
    bool select(const std::string& tableName);
    bool isOpen() const;               // a table is current
    std::string currentName() const;

    int recordCount() const;
    int fieldCount() const;
    std::vector<FieldDef> fields() const;

    bool first();
    // Record n; n above the count lands on the last record, n below 1 on the first.
    bool goTo(int n);
    // k records forward (backward when negative); stops at the end position or at record 1.
    bool skip(int k = 1);
    bool goToEnd();
    int recordNumber() const;          // 0 with no table
    bool atEnd() const;                // no current record (also true with no table)

    // Field by number (from 1) or by name, of the current record.
    std::string read(int field) const;
    std::string read(std::string_view fieldName) const;
    // Numeric value of an integer or single-precision field; nullopt for other fields or no record.
    std::optional<double> readNumber(int field) const;

    bool write(int field, std::string_view value);
    bool write(std::string_view fieldName, std::string_view value);
    bool writeNumber(int field, double value);

    // Appends a record with empty texts and zero numbers; it becomes the current record.
    bool addBlank();
    // Appends a record with a value for every field in field order (missing values are empty,
    // extra values fail); it becomes the current record.
    bool add(const std::vector<std::string>& values);

    // Marks the current record deleted.
    bool markDeleted();
    bool isDeleted() const;
    // Removes every marked record; the rest are renumbered in order and the table stands at record 1.
    bool purge();

    // From the current record (included) forward, moves to the first record for which `condition`
    // is true and returns true; without one it stands at the end position and returns false.
    bool find(const std::function<bool(const TableFile&)>& condition);

    // Groups the writes up to commit() into one transaction; rollback() drops them.
    // Drops what this object last read of the current table (its record count, a block of records),
    // so that the next read sees what other writers added since.
    void forgetCached();
    bool begin();
    bool commit();
    bool rollback();

    // Text of the last failure, for diagnostics.
    std::string lastError() const;

private:
    struct Table;
    Table* current() const;
    bool fail(std::string message) const;

    std::map<std::string, std::unique_ptr<Table>> m_tables;
    Table* m_current = nullptr;
    mutable std::string m_lastError;
};

} // namespace ostrel
