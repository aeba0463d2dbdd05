#pragma once
// Saves drafts on a thread of its own: the caller hands over a copy of the texts and goes on at
// once; the thread writes the newest one handed over (older ones still waiting are skipped, the
// newest holds everything they held).  Qt-free.
#include "record/DraftJournal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace ostrel {

class DraftWriter {
public:
    // Takes the journal (opened or not: the thread opens it when needed).  `saved`, when given,
    // runs on the thread after each draft reached the table, with the number post() returned.
    explicit DraftWriter(std::unique_ptr<DraftJournal> journal, std::function<void(std::uint64_t)> saved = {});
    // Writes what is still waiting, then ends the thread.
    ~DraftWriter();
    DraftWriter(const DraftWriter&) = delete;
    DraftWriter& operator=(const DraftWriter&) = delete;

    // Hands over a draft to save; returns its number (1, 2, ...).
    std::uint64_t post(Draft draft);
    // Removes the draft, after anything handed over before.
    void clear();
    // Waits until everything handed over is in the table, at most `limit`; true when it is.
    bool flush(std::chrono::milliseconds limit);

private:
    void run();

    std::unique_ptr<DraftJournal> m_journal;
    std::function<void(std::uint64_t)> m_saved;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<Draft> m_pending;
    bool m_clearPending = false;
    std::uint64_t m_posted = 0;      // number of the last draft or clear handed over
    std::uint64_t m_written = 0;     // number of the last one the thread finished
    bool m_stop = false;
    std::thread m_thread;            // last: starts after everything above exists
};

} // namespace ostrel
