// The draft journal on a real enciphered table: encoding, one draft per user, the writer thread,
// and a real writer process killed with SIGKILL at random moments.
#include "DraftCrashText.h"
#include "core/TableFile.h"
#include "record/DraftJournal.h"
#include "record/DraftWriter.h"

#include "../core/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>

// Declared so posix_spawn in Child can hand this process's environment to the writer process.
extern char** environ;

namespace ostrel {
namespace {

// The key of every journal here and of the child; the end of OneDraftPerUserEnciphered shows that
// another key is refused.
constexpr const char* kPassword = "draft-test-key";

// The texts hold colons in values and in a key, CR and LF, and an empty value, so the round trip
// shows that none of them breaks the encoding.
TEST(DraftJournal, TextsSurviveEncodingAndACutValueIsNoDraft)
{
    const FormTexts texts = {{"编辑框19", "12:34:\n第二行\r\n"}, {"编辑框8", ""}, {"组合框4", "1"}, {"a:b", "3:xyz"}};
    const std::string value = encodeDraftTexts(texts);
    EXPECT_EQ(decodeDraftTexts(value), texts);
    EXPECT_EQ(decodeDraftTexts(encodeDraftTexts({})), FormTexts{});
    // Every proper prefix, down to the empty string, must decode to nothing, so a value cut short
    // by a crash never passes for a draft; one extra byte and a number too big for 64 bits are
    // refused too.
    for (std::size_t n = 0; n < value.size(); ++n) EXPECT_FALSE(decodeDraftTexts(value.substr(0, n))) << n;
    EXPECT_FALSE(decodeDraftTexts(value + "x"));
    EXPECT_FALSE(decodeDraftTexts("draft1:1:99999999999999999999999:a"));
}

TEST(DraftJournal, OneDraftPerUserEnciphered)
{
    test::TempFolder folder("draft-journal");
    // Each user's save replaces only that user's draft, so the doctor loads "second" while the
    // nurse's draft survives the doctor's clear.
    DraftJournal doctor(folder.path().string(), kPassword, "doctor");
    DraftJournal nurse(folder.path().string(), kPassword, "nurse");
    ASSERT_TRUE(doctor.open());
    ASSERT_TRUE(nurse.open());
    EXPECT_FALSE(doctor.load());
    ASSERT_TRUE(doctor.save({"2026-12-14 08:00:00", {{"编辑框19", "first"}}}));
    ASSERT_TRUE(nurse.save({"2026-12-14 08:00:01", {{"编辑框19", "nurse's"}}}));
    ASSERT_TRUE(doctor.save({"2026-12-14 08:00:02", {{"编辑框19", "second"}}}));
    const auto mine = doctor.load();
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->savedAt, "2026-12-14 08:00:02");
    EXPECT_EQ(formText(mine->texts, "编辑框19"), "second");
    ASSERT_TRUE(doctor.clear());
    EXPECT_FALSE(doctor.load());
    ASSERT_TRUE(nurse.load());
    EXPECT_EQ(formText(nurse.load()->texts, "编辑框19"), "nurse's");

    TableFile plain;
    // A TableFile opened without the key must fail, because the table on disk is enciphered.
    EXPECT_FALSE(plain.open(doctor.tablePath()));
    EXPECT_FALSE(DraftJournal(folder.path().string(), "wrong", "doctor").open());
}

TEST(DraftJournal, WriterSavesTheNewestAndClearsInOrder)
{
    test::TempFolder folder("draft-writer");
    const std::string root = folder.path().string();
    // Another journal sees the writer's changes when it opens the table.
    const auto saved = [&]() -> std::string {
        // A fresh journal on each call, so the answer comes from the table on disk; "unopened" and
        // "none" tell the two failures apart.
        DraftJournal reader(root, kPassword, "doctor");
        if (!reader.open()) return "unopened";
        const auto draft = reader.load();
        return draft ? formText(draft->texts, "序号") : "none";
    };
    {
        DraftWriter writer(std::make_unique<DraftJournal>(root, kPassword, "doctor"));
        for (int n = 1; n <= 50; ++n) writer.post({"t", {{"序号", std::to_string(n)}}});
        ASSERT_TRUE(writer.flush(std::chrono::seconds(60)));
        EXPECT_EQ(saved(), "50");
        writer.post({"t", {{"序号", "51"}}});
        // The clear comes after an unsaved draft and must win over it: post and clear keep their
        // order.
        writer.clear();
        ASSERT_TRUE(writer.flush(std::chrono::seconds(60)));
        EXPECT_EQ(saved(), "none");
        // What is handed over last before the writer goes is saved.
        writer.post({"t", {{"序号", "52"}}});
    }
    // The writer's destructor must have saved 52 before returning, with no flush.
    EXPECT_EQ(saved(), "52");
}

// A draft table under another key cannot be written: the writer says so, counts nothing as saved,
// and saves the newest texts once the table can be written again (here: the stray table removed).
TEST(DraftJournal, AFailedSaveIsReportedAndTriedAgain)
{
    test::TempFolder folder("draft-failing");
    const std::string root = folder.path().string();
    {
        DraftJournal other(root, "another-key", "doctor");
        // Opening creates the table under the other key, which the writer's journal then cannot
        // write.
        ASSERT_TRUE(other.open());
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> reports;
    {
        DraftWriter writer(
            std::make_unique<DraftJournal>(root, kPassword, "doctor"), {},
            [&](bool failing) {
                // Guarded because the wait below reads reports while the writer may add one.
                std::lock_guard lock(mutex);
                reports.push_back(failing);
                changed.notify_all();
            },
            std::chrono::milliseconds(20));
        writer.post({"t", {{"序号", "1"}}});
        EXPECT_FALSE(writer.flush(std::chrono::seconds(60)));
        EXPECT_TRUE(writer.failing());
        writer.post({"t", {{"序号", "2"}}});
        EXPECT_FALSE(writer.flush(std::chrono::seconds(60)));
        {
            std::unique_lock lock(mutex);
            ASSERT_EQ(reports, std::vector<bool>{true});   // said once, not at every try
        }
        // Without the stray table, a later try can create it under kPassword and report false.
        std::filesystem::remove(root + "/mydata/draft.edb");
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return reports.size() == 2; }));
        EXPECT_EQ(reports, (std::vector<bool>{true, false}));
        EXPECT_FALSE(writer.failing());
    }
    DraftJournal reader(root, kPassword, "doctor");
    ASSERT_TRUE(reader.open());
    const auto draft = reader.load();
    ASSERT_TRUE(draft);
    EXPECT_EQ(formText(draft->texts, "序号"), "2");
}

// Starts the writer process with its output on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;

    Child(const std::string& folder, std::uint64_t first)
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, and the child drops the read
        // end.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string number = std::to_string(first);
        const char* argv[] = {DRAFT_CRASH_CHILD, folder.c_str(), kPassword, "doctor", number.c_str(), nullptr};
        if (posix_spawn(&pid, DRAFT_CRASH_CHILD, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent closed its write end just before, so read returns 0 once the child dies and
        // next() returns 0.
        out = fds[0];
    }
    ~Child()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (out >= 0) ::close(out);
    }
    // The next number the child printed; 0 when it ended.
    std::uint64_t next(std::string& buffer)
    {
        // A read may bring part of a line or several lines; the buffer keeps the rest for the next
        // call. A return of 0 marks end or error, which the test takes as the child having ended.
        for (;;) {
            const auto newline = buffer.find('\n');
            if (newline != std::string::npos) {
                const std::uint64_t n = std::stoull(buffer.substr(0, newline));
                buffer.erase(0, newline + 1);
                return n;
            }
            char chunk[256];
            const ssize_t r = ::read(out, chunk, sizeof chunk);
            if (r <= 0) return 0;
            buffer.append(chunk, static_cast<std::size_t>(r));
        }
    }
    // SIGKILL gives the child no chance to finish a save; waitpid makes sure it is gone before the
    // table is opened, and pid -1 stops the destructor from killing it again.
    void killNow()
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Each of 30 rounds kills a child after one to three reported saves. A new journal must then load
// a whole draft: either the last reported number or the next one, with text equal to draftText of
// that number.
TEST(DraftJournal, KilledWriterLeavesTheLastSavedDraftOrANewerOneWhole)
{
    test::TempFolder folder("draft-crash");
    const std::string root = folder.path().string();
    std::mt19937 random(std::random_device{}());
    std::uint64_t next = 1;
    int landedMidWrite = 0;
    for (int round = 0; round < 30; ++round) {
        std::uint64_t lastSaved = 0;
        {
            Child child(root, next);
            ASSERT_GT(child.pid, 0);
            // The kill comes right after the k-th save was reported: the child is then somewhere
            // in its next save (or between two), wherever the scheduler has it.
            const int saves = std::uniform_int_distribution<int>(1, 3)(random);
            std::string buffer;
            for (int k = 0; k < saves; ++k) {
                lastSaved = child.next(buffer);
                ASSERT_GT(lastSaved, 0u) << "the writer ended on its own";
            }
            child.killNow();
        }
        DraftJournal journal(root, kPassword, "doctor");
        ASSERT_TRUE(journal.open());
        const auto draft = journal.load();
        ASSERT_TRUE(draft) << "round " << round << ": no whole draft";
        const std::uint64_t found = std::stoull(formText(draft->texts, "序号"));
        // One more than lastSaved means the next save landed before the kill; anything less would
        // mean a reported save was lost.
        EXPECT_GE(found, lastSaved) << "round " << round << ": an older draft came back";
        EXPECT_LE(found, lastSaved + 1) << "round " << round;
        EXPECT_EQ(formText(draft->texts, "编辑框19"), test::draftText(found)) << "round " << round << ": torn";
        landedMidWrite += found > lastSaved;
        // A found number of 5 gives next 1005, so no round reuses a number from an earlier one.
        next = found + 1000;
    }
    // Rounds where the newer draft landed are only recorded, since the kill's timing is random.
    RecordProperty("kills_after_a_newer_draft_landed", landedMidWrite);
}

} // namespace
} // namespace ostrel
