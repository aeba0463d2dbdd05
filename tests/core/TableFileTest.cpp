/*
 * Tests TableFile, a typed record table kept in one file, through a googletest fixture that makes
 * each table inside its own TempFolder. A TableFile keeps a cursor whose recordNumber runs from 1
 * to recordCount, plus an end position at recordCount + 1. Fields are read and written by 1-based
 * number or by name, and a value can be checked again after close and open. The tests cover typed
 * storage, navigation, delete marks and purge, passwords and enciphered copies, several named
 * tables open in one object, and every call made without an open table. They also cover find,
 * transactions, and a forked writer killed in mid-write.
 */
#include "core/TableFile.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace ostrel;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder from m_folder, so file names such as "pass.dat" can repeat across
// tests without clashing.
class TableFileTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return m_folder.file(name); }

    // id (integer), name (text of at most 5 GBK bytes), note (memo), amount (single)
    std::string makeTable(const std::string& name, const std::string& password = {})
    {
        // EXPECT rather than ASSERT is used here because a googletest fatal assertion can only
        // appear in a function returning void, and this helper returns the path.
        const std::string p = path(name);
        // The empty default password makes a table that opens with no password; the text field's
        // third value is its limit in GBK bytes.
        EXPECT_TRUE(TableFile::create(p,
                                      {{"id", FieldType::Integer},
                                       {"name", FieldType::Text, 5},
                                       {"note", FieldType::Memo},
                                       {"amount", FieldType::Single}},
                                      password));
        return p;
    }

    // Tables of n records whose note is "r1".."rn".
    std::string makeFilled(const std::string& name, int n)
    {
        const std::string p = makeTable(name);
        TableFile t;
        EXPECT_TRUE(t.open(p));
        // Values go to fields in order: id i, an empty name, note "r" plus i, and amount 0. Record
        // i therefore carries note "ri" and id i.
        for (int i = 1; i <= n; ++i) EXPECT_TRUE(t.add({std::to_string(i), "", "r" + std::to_string(i), "0"}));
        return p;
    }

    test::TempFolder m_folder{"ostrel-table"};
    // m_dir is declared after m_folder, so it is initialised from a folder that already exists;
    // reordering the two members would read m_folder before it is built.
    const fs::path m_dir = m_folder.path();
};

TEST_F(TableFileTest, FieldValuesAreStoredByTheirType)
{
    TableFile t;
    ASSERT_TRUE(t.open(makeTable("types.edb")));
    EXPECT_EQ(t.fieldCount(), 4);

    // field is the 1-based field number, matching read and write.
    struct Case { int field; std::string written; std::string read; };
    const Case cases[] = {
        {1, "42", "42"},
        {1, "12.7", "12"},
        {1, "abc", "0"},
        {1, "-3", "-3"},
        {2, "ab中文", "ab中"},          // cut at 5 GBK bytes, not inside 文
        {2, "abcd中", "abcd"},
        {2, "", ""},
        {3, std::string(20000, 'x') + "尾", std::string(20000, 'x') + "尾"},
        {4, "12.5", "12.5"},
        {4, "7654321.89", "7.65432e+06"},
        {4, "２.５", "2.5"},            // full-width digits read as ASCII
        {4, "x", "0"},
    };
    // Each case is written to its own new blank record, so the cases land on records 1 to 12 in
    // list order.
    for (const auto& c : cases) {
        ASSERT_TRUE(t.addBlank());
        ASSERT_TRUE(t.write(c.field, c.written));
        EXPECT_EQ(t.read(c.field), c.read) << "field " << c.field << " written " << c.written.substr(0, 20);
    }
    // The single-precision field really holds a float, and fields are reachable by name.
    t.goTo(10);
    // Record 10 is the "7654321.89" case; the number read back must equal the float nearest that
    // value, widened to double, so the field stores single precision rather than the text.
    ASSERT_TRUE(t.readNumber(4).has_value());
    EXPECT_EQ(*t.readNumber(4), static_cast<double>(7654321.89f));
    // A memo field has no numeric value, so readNumber gives an empty optional rather than zero.
    EXPECT_FALSE(t.readNumber(3).has_value());
    // Field names match without regard to case, so "NOTE" reaches the field declared as "note".
    EXPECT_TRUE(t.write("NOTE", "按名"));
    EXPECT_EQ(t.read("note"), "按名");
    EXPECT_EQ(t.read("missing"), "");
    // The table has four fields, so field 5 and a fifth value for add are refused.
    EXPECT_FALSE(t.write(5, "x"));
    EXPECT_FALSE(t.add({"1", "2", "3", "4", "5"}));

    // A blank record reads empty texts and zero numbers; add() fills fields in order.
    ASSERT_TRUE(t.addBlank());
    EXPECT_EQ(t.read(1), "0");
    EXPECT_EQ(t.read(2), "");
    EXPECT_EQ(t.read(4), "0");
    // add with three values leaves amount at its blank value 0 and moves the cursor to the new
    // last record.
    ASSERT_TRUE(t.add({"7", "张三", "备注"}));
    EXPECT_EQ(t.recordNumber(), t.recordCount());
    EXPECT_EQ(t.read(1), "7");
    EXPECT_EQ(t.read(2), "张三");
    EXPECT_EQ(t.read(4), "0");

    // Values survive closing and reopening.
    const int count = t.recordCount();
    ASSERT_TRUE(t.close());
    // Reopening by path shows the values were written to the file, not only held in the object.
    ASSERT_TRUE(t.open(path("types.edb")));
    EXPECT_EQ(t.recordCount(), count);
    t.goTo(count);
    EXPECT_EQ(t.read(2), "张三");
}

TEST_F(TableFileTest, Navigation)
{
    TableFile t;
    ASSERT_TRUE(t.open(makeFilled("nav.edb", 3)));
    EXPECT_EQ(t.recordNumber(), 1);
    EXPECT_EQ(t.read(3), "r1");

    // Steps run in order on one object, so each starts from the position the previous step left;
    // with 3 records the end position is 4.
    struct Step { const char* what; std::function<bool(TableFile&)> act; int recNo; std::string note; };
    // goTo clamps to the range 1 to recordCount, while skip clamps to the range 1 to recordCount +
    // 1. That is why goTo(99) stops on 3 but skip(7) stops on 4.
    const Step steps[] = {
        {"go to 2", [](TableFile& f) { return f.goTo(2); }, 2, "r2"},
        {"go above count lands on last", [](TableFile& f) { return f.goTo(99); }, 3, "r3"},
        {"go below 1 lands on first", [](TableFile& f) { return f.goTo(-5); }, 1, "r1"},
        {"skip", [](TableFile& f) { return f.skip(); }, 2, "r2"},
        {"skip past the end", [](TableFile& f) { return f.skip(7); }, 4, ""},
        {"skip at the end stays", [](TableFile& f) { return f.skip(); }, 4, ""},
        {"skip back", [](TableFile& f) { return f.skip(-1); }, 3, "r3"},
        {"skip back past the first", [](TableFile& f) { return f.skip(-9); }, 1, "r1"},
        {"end", [](TableFile& f) { return f.goToEnd(); }, 4, ""},
        {"first", [](TableFile& f) { return f.first(); }, 1, "r1"},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(s.act(t)) << s.what;
        EXPECT_EQ(t.recordNumber(), s.recNo) << s.what;
        EXPECT_EQ(t.read(3), s.note) << s.what;
        EXPECT_EQ(t.atEnd(), s.recNo == 4) << s.what;
    }
    // At the end position there is no record to write or delete.
    t.goToEnd();
    // The end position has no record, so writing and deleting there fail and the count stays 3.
    EXPECT_FALSE(t.write(3, "x"));
    EXPECT_FALSE(t.markDeleted());
    EXPECT_EQ(t.recordCount(), 3);

    // The loop the callers write visits every record once.
    std::string seen;
    // The condition recordNumber <= recordCount is false only at the end position, so skip leaving
    // the cursor at 4 ends the loop.
    for (t.first(); t.recordNumber() <= t.recordCount(); t.skip()) seen += t.read(3);
    EXPECT_EQ(seen, "r1r2r3");

    // An empty table stands at its end position 1.
    TableFile e;
    // With 0 records the end position is 1, so goTo(1) succeeds without reaching a record, and
    // reads give empty text.
    ASSERT_TRUE(e.open(makeTable("empty.edb")));
    EXPECT_EQ(e.recordCount(), 0);
    EXPECT_TRUE(e.goTo(1));
    EXPECT_EQ(e.recordNumber(), 1);
    EXPECT_TRUE(e.atEnd());
    EXPECT_EQ(e.read(1), "");
}

TEST_F(TableFileTest, DeleteMarksAndPurgeRenumbers)
{
    TableFile t;
    ASSERT_TRUE(t.open(makeFilled("purge.edb", 5)));
    t.goTo(2);
    ASSERT_TRUE(t.markDeleted());
    t.goTo(4);
    ASSERT_TRUE(t.markDeleted());
    // Marking records 2 and 4 leaves all 5 counted and readable; isDeleted reports the mark on the
    // record the cursor is on.
    EXPECT_EQ(t.recordCount(), 5);   // marked records stay until purged
    EXPECT_TRUE(t.isDeleted());
    EXPECT_EQ(t.read(3), "r4");
    t.goTo(3);
    EXPECT_FALSE(t.isDeleted());

    // After purge, 5 minus 2 marked records leaves 3, renumbered 1 to 3 in their old order, and
    // the cursor goes back to 1.
    ASSERT_TRUE(t.purge());
    EXPECT_EQ(t.recordCount(), 3);
    EXPECT_EQ(t.recordNumber(), 1);
    std::string seen;
    for (t.first(); !t.atEnd(); t.skip()) {
        EXPECT_FALSE(t.isDeleted());
        seen += t.read(3) + "@" + std::to_string(t.recordNumber()) + " ";
    }
    EXPECT_EQ(seen, "r1@1 r3@2 r5@3 ");
    // The record added after a purge takes the next number, 4, after the renumbered three.
    ASSERT_TRUE(t.add({"9", "", "r9", "0"}));
    EXPECT_EQ(t.recordNumber(), 4);

    // Purged records are gone from the file itself, not only hidden.
    t.goTo(4);
    // A distinctive note is written, marked, purged and the table closed. The raw bytes of the
    // file are then searched; finding the text would mean purge left the removed record's content
    // in the file.
    ASSERT_TRUE(t.write(3, "秘密记录"));
    ASSERT_TRUE(t.markDeleted());
    ASSERT_TRUE(t.purge());
    ASSERT_TRUE(t.close());
    std::ifstream in(path("purge.edb"), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str().find("秘密记录"), std::string::npos);
}

TEST_F(TableFileTest, PasswordProtectsTheFile)
{
    // The password holds both quote characters, so it must reach the file format without being cut
    // or escaped away.
    const std::string secret = makeTable("pass.dat", "k3y'\"");
    {
        // The inner block ends this object before any other open of the same file.
        TableFile t;
        ASSERT_TRUE(t.open(secret, {}, "k3y'\""));
        ASSERT_TRUE(t.add({"1", "adm", "口令明文在此", "0"}));
    }
    const std::string plain = makeTable("plain.edb");
    struct Case { std::string file; std::string password; bool opens; };
    const Case cases[] = {
        {secret, "k3y'\"", true},
        {secret, "wrong", false},
        {secret, "", false},
        {plain, "", true},
        {plain, "any", false},
    };
    // A password-protected file opens only with its exact password, and a file without one refuses
    // any non-empty password. A failed open leaves the object with no table open.
    for (const auto& c : cases) {
        TableFile t;
        EXPECT_EQ(t.open(c.file, {}, c.password), c.opens) << c.file << " / " << c.password;
        EXPECT_EQ(t.isOpen(), c.opens);
    }
    std::ifstream in(secret, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The note added above must not appear in plain text, and neither may the header text an
    // unencrypted SQLite database file begins with.
    EXPECT_EQ(bytes.str().find("口令明文在此"), std::string::npos);
    EXPECT_EQ(bytes.str().find("SQLite format"), std::string::npos);
}

// A table made without a password by an older version gets one: the copy holds every record,
// the deleted marks and the fields, opens with the password only, and has the table's mode.
TEST_F(TableFileTest, EncipheredCopyOfAClearTable)
{
    const std::string clear = makeFilled("archive.edb", 3);
    {
        TableFile t;
        ASSERT_TRUE(t.open(clear));
        // Record 2 is marked deleted and then written; write still works on a marked record, and
        // the copy must keep both the new note and the mark.
        t.goTo(2);
        ASSERT_TRUE(t.markDeleted());
        ASSERT_TRUE(t.write(3, "病历正文"));
    }
    // An unusual mode is set on the source so the copy's mode can be checked against it.
    fs::permissions(clear, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string keyed = makeTable("keyed.edb", "k");
    EXPECT_TRUE(TableFile::isClear(clear));
    EXPECT_FALSE(TableFile::isClear(keyed));
    // isClear is false for a file that does not exist, not only for one with a password.
    EXPECT_FALSE(TableFile::isClear(path("missing.edb")));

    const std::string copy = path("archive.edb.keyed");
    ASSERT_TRUE(TableFile::encipheredCopy(clear, copy, "new-key"));
    EXPECT_EQ(fs::status(copy).permissions(), fs::status(clear).permissions());
    EXPECT_FALSE(TableFile::isClear(copy));
    TableFile t;
    // The copy refuses an open without the password it was given.
    EXPECT_FALSE(t.open(copy));
    ASSERT_TRUE(t.open(copy, {}, "new-key"));
    EXPECT_EQ(t.fields().size(), 4u);
    // fields() is a zero-based list, so index 1 is the name field with its 5-byte limit, while
    // read and write count fields from 1.
    EXPECT_EQ(t.fields()[1].maxLength, 5);
    std::string seen;
    for (t.first(); !t.atEnd(); t.skip()) seen += t.read(3) + (t.isDeleted() ? "(deleted) " : " ");
    // All three records are visited, including the deleted one, because only purge removes marked
    // records.
    EXPECT_EQ(seen, "r1 病历正文(deleted) r3 ");
    ASSERT_TRUE(t.add({"4", "", "r4", "0"}));
    t.closeAll();
    EXPECT_TRUE(TableFile::isClear(clear));   // the table itself is untouched

    // Refused, leaving nothing behind: a copy over an existing file, a table that has a password
    // already, no password, a file that is no table.
    std::ofstream(path("notes.txt")) << "plain text";
    struct Case { std::string from, to, password; };
    // The first case targets the copy already made, so its file exists before the call.
    const Case refused[] = {
        {clear, copy, "other"}, {keyed, path("a.keyed"), "k"}, {clear, path("b.keyed"), ""}, {path("notes.txt"), path("c.keyed"), "k"},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(TableFile::encipheredCopy(c.from, c.to, c.password)) << c.from << " -> " << c.to;
        // Only the existing copy is exempt; every other refused call must leave no target file.
        if (c.to != copy) {
            EXPECT_FALSE(fs::exists(c.to)) << c.to;
        }
    }
    // The copy still holds its 3 records plus the one added, so the refused copy onto it changed
    // nothing.
    ASSERT_TRUE(t.open(copy, {}, "new-key"));
    EXPECT_EQ(t.recordCount(), 4);
}

TEST_F(TableFileTest, OpenCloseAndNames)
{
    const std::string a = makeFilled("pass.dat", 1);
    const std::string b = makeFilled("etyy.edb", 2);
    TableFile t;
    ASSERT_TRUE(t.open(a));
    // A table opened without a name takes its file name as its current name.
    EXPECT_EQ(t.currentName(), "pass.dat");
    ASSERT_TRUE(t.open(b, "drugs"));
    EXPECT_EQ(t.currentName(), "drugs");
    EXPECT_EQ(t.recordCount(), 2);
    // A second table under a name already open is refused, and the current table stays.
    EXPECT_FALSE(t.open(b, "drugs"));        // name already open
    EXPECT_EQ(t.currentName(), "drugs");

    // Closing a table by name that is not current leaves the current one selected; the closed name
    // can no longer be selected.
    ASSERT_TRUE(t.close("pass.dat"));       // another table: the current one stays
    EXPECT_EQ(t.currentName(), "drugs");
    EXPECT_FALSE(t.select("pass.dat"));
    ASSERT_TRUE(t.close());
    EXPECT_FALSE(t.isOpen());
    // close with no table open fails.
    EXPECT_FALSE(t.close());

    // Files that are not tables do not open; create never replaces a file.
    std::ofstream(path("notes.txt")) << "plain text, not a table";
    const std::string a2 = path("pass.dat");
    // A missing file, a text file and a directory all fail to open, and each failure leaves
    // nothing open.
    for (const auto& file : {path("missing.edb"), path("notes.txt"), m_dir.string()}) {
        EXPECT_FALSE(t.open(file)) << file;
        EXPECT_FALSE(t.isOpen());
    }
    EXPECT_FALSE(TableFile::create(a2, {{"x", FieldType::Memo}}));
    // Field names that differ only in case count as duplicates, and the refused create leaves no
    // file behind.
    EXPECT_FALSE(TableFile::create(path("dup.edb"), {{"x", FieldType::Memo}, {"X", FieldType::Integer}}));
    EXPECT_FALSE(TableFile::create(path("none.edb"), {}));
    EXPECT_FALSE(fs::exists(path("dup.edb")));
    // The refused create on an existing table did not replace it: its single record is still
    // there.
    ASSERT_TRUE(t.open(a2));
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.read(3), "r1");
}

TEST_F(TableFileTest, WithoutAnOpenTableEveryCallFailsAndChangesNothing)
{
    const std::string p = makeFilled("t.edb", 2);
    TableFile t;
    ASSERT_TRUE(t.open(p));
    // The cursor is moved to 2 before close to show that the closed object reports position 0, not
    // the old position.
    t.goTo(2);
    ASSERT_TRUE(t.close());

    const std::pair<const char*, std::function<bool(TableFile&)>> calls[] = {
        {"first", [](TableFile& f) { return f.first(); }},
        {"goTo", [](TableFile& f) { return f.goTo(1); }},
        {"skip", [](TableFile& f) { return f.skip(); }},
        {"end", [](TableFile& f) { return f.goToEnd(); }},
        {"write", [](TableFile& f) { return f.write(3, "x"); }},
        {"write by name", [](TableFile& f) { return f.write("note", "x"); }},
        {"writeNumber", [](TableFile& f) { return f.writeNumber(1, 5); }},
        {"addBlank", [](TableFile& f) { return f.addBlank(); }},
        {"add", [](TableFile& f) { return f.add({"1"}); }},
        {"markDeleted", [](TableFile& f) { return f.markDeleted(); }},
        {"purge", [](TableFile& f) { return f.purge(); }},
        {"find", [](TableFile& f) { return f.find([](const TableFile&) { return true; }); }},
        {"begin", [](TableFile& f) { return f.begin(); }},
        {"commit", [](TableFile& f) { return f.commit(); }},
        {"close", [](TableFile& f) { return f.close(); }},
    };
    // Each call must both fail and set lastError.
    for (const auto& [what, call] : calls) {
        EXPECT_FALSE(call(t)) << what;
        EXPECT_FALSE(t.lastError().empty()) << what;
    }
    // With no table open, queries give neutral values: 0 counts and position, empty text, and
    // atEnd true.
    EXPECT_EQ(t.recordCount(), 0);
    EXPECT_EQ(t.fieldCount(), 0);
    EXPECT_EQ(t.recordNumber(), 0);
    EXPECT_EQ(t.read(3), "");
    EXPECT_TRUE(t.atEnd());

    // None of the failed calls touched the file: both records are there and none is marked
    // deleted.
    ASSERT_TRUE(t.open(p));
    EXPECT_EQ(t.recordCount(), 2);
    std::string seen;
    for (t.first(); !t.atEnd(); t.skip()) seen += t.read(3) + (t.isDeleted() ? "!" : "");
    EXPECT_EQ(seen, "r1r2");
}

TEST_F(TableFileTest, FindMovesForwardFromTheCurrentRecord)
{
    TableFile t;
    ASSERT_TRUE(t.open(makeTable("find.edb")));
    // Two values per record fill id and name; 甲 is on records 1 and 3.
    for (const char* name : {"甲", "乙", "甲", "丙"}) ASSERT_TRUE(t.add({"0", name}));
    const auto isJia = [](const TableFile& f) { return f.read("name") == "甲"; };

    t.first();
    // find tests the current record first and moves forward only when it does not match.
    ASSERT_TRUE(t.find(isJia));
    EXPECT_EQ(t.recordNumber(), 1);   // the current record counts
    t.skip();
    ASSERT_TRUE(t.find(isJia));
    EXPECT_EQ(t.recordNumber(), 3);
    t.skip();
    EXPECT_FALSE(t.find(isJia));
    // A failed search leaves the cursor at the end position, 5 for 4 records.
    EXPECT_EQ(t.recordNumber(), 5);
    EXPECT_FALSE(t.find([](const TableFile&) { return true; }));   // nothing left after the end
}

TEST_F(TableFileTest, TransactionsGroupWritesAndRollBack)
{
    TableFile t;
    ASSERT_TRUE(t.open(makeFilled("tx.edb", 1)));
    ASSERT_TRUE(t.begin());
    // A second begin inside an open transaction is refused.
    EXPECT_FALSE(t.begin());
    ASSERT_TRUE(t.add({"2", "", "r2"}));
    ASSERT_TRUE(t.write(3, "changed"));
    // rollback drops both the added record and the write, leaving 1 record.
    ASSERT_TRUE(t.rollback());
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.recordNumber(), 2);   // the position was on the dropped record: now the end
    t.first();
    EXPECT_EQ(t.read(3), "r1");

    ASSERT_TRUE(t.begin());
    ASSERT_TRUE(t.addBlank());
    ASSERT_TRUE(t.write(3, "kept"));
    // Only changes between begin and commit are kept, here a blank record that becomes record 2
    // with note "kept".
    ASSERT_TRUE(t.commit());
    ASSERT_TRUE(t.close());
    ASSERT_TRUE(t.open(path("tx.edb")));
    t.goTo(2);
    EXPECT_EQ(t.read(3), "kept");
}

// A writer killed at a random moment leaves a file whose every record is complete: each record
// is one add-blank-and-write group inside a transaction.
TEST_F(TableFileTest, WriterKilledMidWriteLeavesAConsistentFile)
{
    const std::string p = makeTable("killed.edb");
    // The child writes a byte on this pipe once 200 records are committed, so the parent kills it
    // only after real data exists.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Only the child runs this branch; its loop never ends, and it leaves only by being killed or
    // through _exit.
    if (child == 0) {
        ::close(ready[0]);
        TableFile w;
        // _exit ends the child without running atexit handlers or static destructors inherited
        // from the test process.
        if (!w.open(p)) ::_exit(2);
        // Iteration i gives record i an id of i, a 3000-character note of one letter chosen by i %
        // 26, and an amount of i, all inside one transaction.
        for (int i = 1;; ++i) {
            w.begin();
            w.addBlank();
            w.write(1, std::to_string(i));
            w.write(3, std::string(3000, 'a' + i % 26));
            w.write(4, std::to_string(i));
            w.commit();
            // The single byte is written right after the 200th commit; the write result is
            // discarded on purpose.
            if (i == 200) (void)!::write(ready[1], "x", 1);   // and keeps on writing
        }
    }
    ::close(ready[1]);
    // Once it has written a good number of records, kill it without warning in mid-stream.
    pollfd wait{ready[0], POLLIN, 0};
    // poll waits up to 60 seconds for the byte; the result is saved and checked only after the
    // child is reaped.
    const bool wrote = ::poll(&wait, 1, 60000) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ASSERT_TRUE(wrote);
    // The status must show death by signal, not _exit(2) from a failed open.
    ASSERT_TRUE(WIFSIGNALED(status));

    TableFile r;
    ASSERT_TRUE(r.open(p));
    const int count = r.recordCount();
    // At least the 200 committed records must survive.
    EXPECT_GE(count, 200);
    // Each surviving record n must carry n in every field, so a record with only part of its group
    // written would fail one of these checks.
    for (r.first(); !r.atEnd(); r.skip()) {
        const int n = r.recordNumber();
        ASSERT_EQ(r.read(1), std::to_string(n));
        ASSERT_EQ(r.read(3), std::string(3000, 'a' + n % 26)) << n;
        ASSERT_EQ(r.read(4), std::to_string(n));
    }
    // The file still takes writes.
    ASSERT_TRUE(r.add({std::to_string(count + 1)}));
    EXPECT_EQ(r.recordCount(), count + 1);
}

} // namespace
