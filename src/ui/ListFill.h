#pragma once
// A list filled from a worker thread in batches.  Starting a fill stops the one still running and
// drops the batches it had on their way to the UI thread, so a list never mixes two fills.  A fill
// started with startAsking may also put a question to the user (on the UI thread) and wait for
// the answer.
#include "ui/WorkerLink.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace ostrel {

template <class Batch>
class ListFill {
public:
    // What stopping a fill does about its worker.  Wait: the worker is joined, so its work may use
    // what the window owns.  Leave: the worker gets the stop request and ends on its own, so
    // closing the window never waits on it (for work that may take long and cannot be cut short,
    // such as the office reading a workbook); the work then reaches the window only through its
    // questions (a stopped fill runs none) and otherwise uses copies and the services it was given.
    enum class OnStop { Wait, Leave };
    using Post = std::function<void(Batch)>;
    // `receiver` lives on the UI thread and outlives this object (make it a member of the window).
    explicit ListFill(QObject* receiver, OnStop onStop = OnStop::Wait) : m_receiver(receiver), m_onStop(onStop) {}
    ~ListFill() { stop(); }
    ListFill(const ListFill&) = delete;
    ListFill& operator=(const ListFill&) = delete;

    // Runs `question` on the UI thread (after the batches posted before) and waits for its answer.
    // A stopped fill answers false at once, without running it.
    using Ask = std::function<bool(std::function<bool()> question)>;

    // Runs `work` on a worker; each batch it posts reaches `add` on the UI thread, in order.
    void start(std::function<void(std::stop_token, const Post&)> work, std::function<void(const Batch&)> add)
    {
        startAsking([work = std::move(work)](std::stop_token stop, const Post& post, const Ask&) { work(stop, post); },
                    std::move(add));
    }

    // As start, with the means to ask the user from the worker.
    void startAsking(std::function<void(std::stop_token, const Post&, const Ask&)> work, std::function<void(const Batch&)> add)
    {
        stop();
        auto run = std::make_shared<Run>(m_receiver);
        m_run = run;
        std::stop_token token = run->token();
        m_worker = std::thread([run, token, work = std::move(work), add = std::move(add)] {
            const Ask ask = [run, token](std::function<bool()> question) {
                struct Reply {
                    std::mutex mutex;
                    std::condition_variable_any answered;
                    std::optional<bool> answer;
                };
                auto reply = std::make_shared<Reply>();
                const bool posted = run->post([question = std::move(question), reply] {
                    const bool answer = question();
                    {
                        std::lock_guard lock(reply->mutex);
                        reply->answer = answer;
                    }
                    reply->answered.notify_all();
                });
                if (!posted) return false;
                std::unique_lock lock(reply->mutex);
                reply->answered.wait(lock, token, [&reply] { return reply->answer.has_value(); });
                return reply->answer.value_or(false);
            };
            work(token, [&run, &add](Batch batch) { run->post([add, batch = std::move(batch)] { add(batch); }); }, ask);
            run->post([run] { run->finished = true; });
            run->workerDone = true;
        });
        if (m_onStop == OnStop::Leave) m_worker.detach();
    }

    // Stops the running fill: batches still queued are dropped and nothing more reaches `add`.
    // Waits for the worker unless this fill leaves it (OnStop::Leave).
    void stop()
    {
        if (m_run) {
            m_run->cut();
            m_run.reset();
        }
        if (m_worker.joinable()) m_worker.join();
    }

    // True from start until the last batch of that fill has been added on the UI thread.
    bool running() const { return m_run && !m_run->finished; }
    // True once the worker has finished (its batches may still be queued).
    bool workerDone() const { return !m_run || m_run->workerDone; }

private:
    // One fill, shared by the window and its worker, so a worker left running never touches a
    // window or a ListFill that is gone.
    struct Run : WorkerLink {
        using WorkerLink::WorkerLink;
        std::atomic<bool> finished{false};   // set on the UI thread
        std::atomic<bool> workerDone{false};
    };

    QObject* m_receiver;
    OnStop m_onStop;
    std::thread m_worker;
    std::shared_ptr<Run> m_run;
};

} // namespace ostrel
