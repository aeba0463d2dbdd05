#pragma once
// Saves drafts on a thread of its own: the caller hands over a copy of the texts and goes on at
// once; the thread writes the newest one handed over (older ones still waiting are skipped, the
// newest holds everything they held).  A save that fails (a full disk, a draft table under another
// key) counts as nothing written: the thread says so and tries again, with the newest texts, until
// it succeeds or the writer ends.  Qt-free.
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
    // `failing`, when given, runs on the thread with true when a save or clear failed (it will be
    // tried again after `retryAfter`) and with false when one succeeded after a failure.
    explicit DraftWriter(std::unique_ptr<DraftJournal> journal, std::function<void(std::uint64_t)> saved = {},
                         std::function<void(bool)> failing = {},
                         std::chrono::milliseconds retryAfter = std::chrono::milliseconds(2000));
    // Tries once more what is still waiting, then ends the thread.
    ~DraftWriter();
    DraftWriter(const DraftWriter&) = delete;
    DraftWriter& operator=(const DraftWriter&) = delete;

    // Hands over a draft to save; returns its number (1, 2, ...).
    std::uint64_t post(Draft draft);
    // Removes the draft, after anything handed over before.
    void clear();
    // Waits until everything handed over is in the table, at most `limit`; true when it is.  False
    // at once when the last try failed.
    bool flush(std::chrono::milliseconds limit);
    // The last try to write failed and nothing has been written since.
    bool failing() const;

private:
    void run();

    std::unique_ptr<DraftJournal> m_journal;
    std::function<void(std::uint64_t)> m_saved;
    std::function<void(bool)> m_failing;
    std::chrono::milliseconds m_retryAfter;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::optional<Draft> m_pending;
    bool m_clearPending = false;
    std::uint64_t m_posted = 0;      // number of the last draft or clear handed over
    std::uint64_t m_written = 0;     // number of the last one the thread wrote
    std::uint64_t m_tried = 0;       // number of the last one the thread tried
    bool m_failed = false;           // that try failed
    bool m_stop = false;
    std::thread m_thread;            // last: starts after everything above exists
};

} // namespace ostrel
