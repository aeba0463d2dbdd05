/*
 * Runs a background thread that writes the newest handed-over draft, or a clear, into the journal.
 * post() and clear() only replace the single pending slot under the mutex and wake the thread.
 * Each handed-over item gets the next number in m_posted. The thread records which number it tried
 * and which it wrote, and flush() waits on those numbers. A failed item goes back into the slot
 * unless something newer has arrived.
 */
#include "record/DraftWriter.h"

namespace ostrel {

DraftWriter::DraftWriter(std::unique_ptr<DraftJournal> journal, std::function<void(std::uint64_t)> saved,
                         std::function<void(bool)> failing, std::chrono::milliseconds retryAfter)
    : m_journal(std::move(journal)), m_saved(std::move(saved)), m_failing(std::move(failing)), m_retryAfter(retryAfter),
      m_thread([this] { run(); })
{
}

DraftWriter::~DraftWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is set under the lock so the thread cannot miss it between checking its wait
        // condition and sleeping.
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

std::uint64_t DraftWriter::post(Draft draft)
{
    std::uint64_t number = 0;
    {
        std::lock_guard lock(m_mutex);
        // A newer draft replaces the waiting one and cancels a waiting clear, because it already
        // holds every text.
        m_pending = std::move(draft);
        m_clearPending = false;
        number = ++m_posted;
    }
    m_wake.notify_one();
    return number;
}

void DraftWriter::clear()
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.reset();
        m_clearPending = true;
        ++m_posted;
    }
    m_wake.notify_one();
}

bool DraftWriter::flush(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // Stops waiting once everything is written, or once the newest number has been tried and
    // failed. Only the first case returns true.
    m_done.wait_for(lock, limit, [this] { return m_written >= m_posted || (m_failed && m_tried >= m_posted); });
    return m_written >= m_posted;
}

bool DraftWriter::failing() const
{
    std::lock_guard lock(m_mutex);
    return m_failed;
}

void DraftWriter::run()
{
    bool opened = false;
    for (;;) {
        std::optional<Draft> draft;
        bool clearIt = false;
        std::uint64_t number = 0;
        {
            std::unique_lock lock(m_mutex);
            const auto due = [this] { return m_stop || m_pending || m_clearPending; };
            // After a failure the same texts are tried again once the pause is over.
            if (m_failed) m_wake.wait_for(lock, m_retryAfter, due);
            else m_wake.wait(lock, due);
            if (!m_pending && !m_clearPending) return;   // stopping with nothing left
            draft = std::move(m_pending);
            m_pending.reset();
            clearIt = m_clearPending;
            m_clearPending = false;
            // The number taken is the newest handed over, so written or tried covers everything
            // posted up to it.
            number = m_posted;
        }
        // Opening is retried on every pass until it succeeds once.
        if (!opened) opened = m_journal->open();
        bool ok = false;
        if (opened) ok = clearIt ? m_journal->clear() : m_journal->save(*draft);
        if (ok && !clearIt && m_saved) m_saved(number);
        bool wasFailing = false;
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            wasFailing = m_failed;
            m_tried = number;
            m_failed = !ok;
            if (ok) m_written = number;
            // A failed one waits to be tried again, unless something newer came meanwhile.
            else if (m_posted == number) {
                if (clearIt) m_clearPending = true;
                else m_pending = std::move(draft);
            }
            stopping = m_stop;
        }
        // Fires only on a change: the first failure after success reports true, and the first
        // success after a failure reports false. Repeated failures stay silent. Both callbacks run
        // outside the lock.
        if (m_failing && ok == wasFailing) m_failing(!ok);
        m_done.notify_all();
        if (!ok && stopping) return;   // ending: one more try was all there was time for
    }
}

} // namespace ostrel
