#pragma once
// A list filled from a worker thread in batches.  Starting a fill stops the one still running and
// drops the batches it had on their way to the UI thread, so a list never mixes two fills.  A fill
// started with startAsking may also put a question to the user (on the UI thread) and wait for
// the answer.
#include <QMetaObject>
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
    using Post = std::function<void(Batch)>;
    // `receiver` lives on the UI thread and outlives this object (make it a member of the window).
    explicit ListFill(QObject* receiver) : m_receiver(receiver) {}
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
        const unsigned generation = m_generation;
        m_running = true;
        m_workerDone = false;
        m_worker = std::jthread([this, generation, work = std::move(work), add = std::move(add)](std::stop_token stop) {
            const Ask ask = [this, generation, stop](std::function<bool()> question) {
                struct Reply {
                    std::mutex mutex;
                    std::condition_variable_any answered;
                    std::optional<bool> answer;
                };
                auto reply = std::make_shared<Reply>();
                QMetaObject::invokeMethod(
                    m_receiver,
                    [this, generation, question = std::move(question), reply] {
                        const bool answer = generation == m_generation && question();
                        {
                            std::lock_guard lock(reply->mutex);
                            reply->answer = answer;
                        }
                        reply->answered.notify_all();
                    },
                    Qt::QueuedConnection);
                std::unique_lock lock(reply->mutex);
                reply->answered.wait(lock, stop, [&reply] { return reply->answer.has_value(); });
                return reply->answer.value_or(false);
            };
            work(stop, [this, generation, &add](Batch batch) {
                QMetaObject::invokeMethod(
                    m_receiver,
                    [this, generation, add, batch = std::move(batch)] {
                        if (generation == m_generation) add(batch);
                    },
                    Qt::QueuedConnection);
            }, ask);
            QMetaObject::invokeMethod(
                m_receiver, [this, generation] { if (generation == m_generation) m_running = false; },
                Qt::QueuedConnection);
            m_workerDone = true;
        });
    }

    // Stops the running fill and waits for its worker; batches still queued are dropped.
    void stop()
    {
        ++m_generation;
        if (m_worker.joinable()) {
            m_worker.request_stop();
            m_worker.join();
        }
        m_running = false;
        m_workerDone = true;
    }

    // True from start until the last batch of that fill has been added on the UI thread.
    bool running() const { return m_running.load(); }
    // True once the worker has finished (its batches may still be queued).
    bool workerDone() const { return m_workerDone.load(); }

private:
    QObject* m_receiver;
    std::jthread m_worker;
    unsigned m_generation = 0;   // read and written on the UI thread only
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_workerDone{true};
};

} // namespace ostrel
