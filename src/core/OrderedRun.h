#pragma once
// Many slow jobs (HIS requests, one per invoice or per inpatient) with a bounded number in flight,
// their results handed over strictly in index order.
//
//   runInOrder<Row>(count, window, stop,
//       [&](std::size_t i, std::stop_token st) { return fetchOne(i, st); },   // on a pool thread
//       [&](std::size_t i, Row&& row) { add(row); return true; });           // on the caller
//
// `produce` runs on up to `window` pool threads, never more than `window` indices ahead of the
// last one consumed.  `consume` runs on the calling thread for 0, 1, 2, ... in turn; returning
// false stops the run: no later result is consumed and the jobs in flight see their stop token
// set (they should pass it to their transfer so it aborts at once).  A stop requested through
// `stop` does the same.  Returns the number of results consumed.  Every pool thread has ended
// when the call returns.  Memory stays at `window` results however large `count` is.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace ostrel {

template <class Result>
std::size_t runInOrder(std::size_t count, std::size_t window, std::stop_token stop,
                       const std::function<Result(std::size_t, std::stop_token)>& produce,
                       const std::function<bool(std::size_t, Result&&)>& consume)
{
    if (count == 0) return 0;
    if (window == 0) window = 1;
    if (window > count) window = count;

    std::stop_source halt;
    std::stop_callback forward(stop, [&halt] { halt.request_stop(); });
    std::mutex mutex;
    std::condition_variable changed;
    // Index i waits in slot i % window: it is produced only once i - window has been consumed.
    std::vector<std::optional<Result>> slots(window);
    std::size_t next = 0;     // next index to hand to a pool thread
    std::size_t consumed = 0; // indices below this have been consumed
    const std::stop_token halted = halt.get_token();
    std::stop_callback wake(halted, [&] {
        std::lock_guard lock(mutex);
        changed.notify_all();
    });

    auto worker = [&] {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return halted.stop_requested() || next >= count || next < consumed + window; });
                if (halted.stop_requested() || next >= count) return;
                index = next++;
            }
            std::optional<Result> result(produce(index, halted));
            std::lock_guard lock(mutex);
            slots[index % window] = std::move(result);
            changed.notify_all();
        }
    };
    std::vector<std::jthread> pool;
    pool.reserve(window);
    for (std::size_t i = 0; i < window; ++i) pool.emplace_back(worker);

    std::size_t done = 0;
    for (; done < count; ++done) {
        std::optional<Result> result;
        {
            std::unique_lock lock(mutex);
            std::optional<Result>& slot = slots[done % window];
            changed.wait(lock, [&] { return halted.stop_requested() || slot.has_value(); });
            if (halted.stop_requested()) break;
            result = std::move(slot);
            slot.reset();
        }
        const bool more = consume(done, std::move(*result));
        {
            std::lock_guard lock(mutex);
            consumed = done + 1;
            changed.notify_all();
        }
        if (!more) {
            ++done;
            halt.request_stop();
            break;
        }
    }
    halt.request_stop();
    pool.clear(); // joins
    return done;
}

} // namespace ostrel
