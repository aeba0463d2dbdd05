#pragma once
// The link of one worker job to the UI thread, shared by Background and ListFill: calls queued to
// a receiver there that run only while the link holds, so a worker that is stopped (or left to end
// on its own) never reaches a window that is gone.
#include <QMetaObject>
#include <QObject>

#include <memory>
#include <mutex>
#include <stop_token>

namespace ostrel {

class WorkerLink : public std::enable_shared_from_this<WorkerLink> {
public:
    explicit WorkerLink(QObject* receiver) : m_receiver(receiver) {}
    virtual ~WorkerLink() = default;
    WorkerLink(const WorkerLink&) = delete;
    WorkerLink& operator=(const WorkerLink&) = delete;

    // Asks the worker to stop and drops every call not yet run.  On the UI thread, before the
    // receiver goes.
    void cut()
    {
        m_stop.request_stop();
        std::lock_guard lock(m_mutex);
        m_receiver = nullptr;
    }
    std::stop_token token() const { return m_stop.get_token(); }

    // Queues `f` to the receiver's thread, where it runs only while the link holds.  False when
    // the link is cut already.
    template <class F> bool post(F f)
    {
        std::lock_guard lock(m_mutex);
        if (!m_receiver || m_stop.stop_requested()) return false;
        // Posted under the lock: cut() waits for it, and the queued call checks again before it runs.
        QMetaObject::invokeMethod(
            m_receiver,
            [self = shared_from_this(), f = std::move(f)]() mutable {
                if (!self->m_stop.stop_requested()) f();
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    std::mutex m_mutex;
    QObject* m_receiver;   // null once the link was cut
    std::stop_source m_stop;
};

} // namespace ostrel
