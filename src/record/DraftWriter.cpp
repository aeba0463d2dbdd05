#include "record/DraftWriter.h"

namespace ostrel {

DraftWriter::DraftWriter(std::unique_ptr<DraftJournal> journal, std::function<void(std::uint64_t)> saved)
    : m_journal(std::move(journal)), m_saved(std::move(saved)), m_thread([this] { run(); })
{
}

DraftWriter::~DraftWriter()
{
    {
        std::lock_guard lock(m_mutex);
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
    return m_done.wait_for(lock, limit, [this] { return m_written >= m_posted; });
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
            m_wake.wait(lock, [this] { return m_stop || m_pending || m_clearPending; });
            if (!m_pending && !m_clearPending) return;   // stopping with nothing left
            draft = std::move(m_pending);
            m_pending.reset();
            clearIt = m_clearPending;
            m_clearPending = false;
            number = m_posted;
        }
        if (!opened) opened = m_journal->open();
        bool ok = false;
        if (opened) ok = clearIt ? m_journal->clear() : m_journal->save(*draft);
        if (ok && !clearIt && m_saved) m_saved(number);
        {
            std::lock_guard lock(m_mutex);
            m_written = number;
        }
        m_done.notify_all();
    }
}

} // namespace ostrel
