// Writes drafts through DraftWriter without end, each one saved right after the one before, and
// prints the number of every draft that reached the table, one per line, so the test that started
// it knows what was saved when it kills it.  Draft n holds n in "序号" and draftText(n) in a
// record box.  Use: draft_crash_child <run folder> <password> <user> <first number>
#include "DraftCrashText.h"
#include "record/DraftWriter.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    using namespace ostrel;
    if (argc != 5) return 2;
    const std::uint64_t first = std::strtoull(argv[4], nullptr, 10);
    std::uint64_t offset = 0;
    DraftWriter writer(std::make_unique<DraftJournal>(argv[1], argv[2], argv[3]), [&offset](std::uint64_t number) {
        const std::string line = std::to_string(number + offset) + "\n";
        if (::write(1, line.data(), line.size()) < 0) std::_Exit(3);
    });
    offset = first - 1;
    for (std::uint64_t n = first;; ++n) {
        writer.post(Draft{"2026-12-14 08:00:00", {{"序号", std::to_string(n)}, {"编辑框19", test::draftText(n)}}});
        writer.flush(std::chrono::hours(1));
    }
}
