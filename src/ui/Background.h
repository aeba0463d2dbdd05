#pragma once
// Work that may wait (the network, the office) runs on a worker; its result is delivered on the
// UI thread.  A window owns one Background as a member: starting a job again drops the result of
// the one before, and once the window is gone no result reaches it.  The worker is not joined when
// the window goes: it gets a stop request (the HIS requests honour it within a moment) and ends on
// its own, so closing a window never waits on the network.  The work therefore must not touch the
// window; it works on copies and the services it was given.
#include "ui/WorkerLink.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <type_traits>

namespace ostrel {

class Background {
public:
    // `receiver` lives on the UI thread; make the Background a member of it (or of its window).
    explicit Background(QObject* receiver) : m_receiver(receiver) {}
    ~Background() { stop(); }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Runs `work(stop)` on a worker and then `done(result)` on the UI thread, unless the job was
    // stopped or replaced meanwhile.  `work` may return void; `done` then takes nothing.
    template <class Work, class Done> void run(Work work, Done done)
    {
        stop();
        auto job = std::make_shared<Job>(m_receiver);
        m_job = job;
        std::thread([job, token = job->token(), work = std::move(work), done = std::move(done)]() mutable {
            using Result = std::invoke_result_t<Work&, std::stop_token>;
            if constexpr (std::is_void_v<Result>) {
                work(token);
                job->deliver([done = std::move(done)]() mutable { done(); });
            } else {
                Result result = work(token);
                job->deliver([done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); });
            }
        }).detach();
    }

    // Drops the running job's result and asks its worker to stop; returns at once.
    void stop()
    {
        if (!m_job) return;
        m_job->cut();
        m_job.reset();
    }

    // True from run() until its result was delivered (or it was stopped).
    bool busy() const { return m_job && !m_job->delivered; }

private:
    struct Job : WorkerLink {
        using WorkerLink::WorkerLink;
        bool delivered = false;   // UI thread only
        template <class F> void deliver(F f)
        {
            post([job = this, f = std::move(f)]() mutable {
                job->delivered = true;
                f();
            });
        }
    };

    QObject* m_receiver;
    std::shared_ptr<Job> m_job;
};

} // namespace ostrel
