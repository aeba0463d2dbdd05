/*
 * Checks runInOrder, which runs count jobs with at most window of them in flight, hands each
 * result to a consumer in index order, and returns how many results the consumer took. The tests
 * cover three things: order and the window, a consumer that answers false part way through, and a
 * stop token that fires from outside. Each job gets a stop token that it polls while it waits, and
 * the run requests a stop on the jobs it abandons.
 */
#include "core/OrderedRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

// Job i takes longer the smaller i is, so later jobs finish first.
std::string slowFirst(std::size_t i, std::size_t count)
{
    // Job 0 of 20 sleeps 40 ms and job 19 sleeps 2 ms, so with a wide window the results come back
    // in reverse and runInOrder has to put them back in order.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * (count - i)));
    return "row" + std::to_string(i);
}

TEST(OrderedRun, ResultsArriveInIndexOrderWithTheWindowRespected)
{
    // A window of 1 runs the jobs one at a time; 50 is larger than count, so the expected bound
    // becomes min(window, count) = 20.
    for (std::size_t window : {1u, 3u, 8u, 50u}) {
        const std::size_t count = 20;
        std::atomic<int> inFlight{0}, most{0};
        std::vector<std::string> rows;
        const std::size_t consumed = runInOrder<std::string>(
            count, window, {},
            [&](std::size_t i, std::stop_token) {
                const int now = ++inFlight;
                // Raises most to now only when now is larger; a failed compare_exchange_weak
                // reloads seen, so the loop ends once now <= seen or the swap succeeds.
                for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
                std::string row = slowFirst(i, count);
                --inFlight;
                return row;
            },
            [&](std::size_t i, std::string&& row) {
                // Each index arrives exactly when rows holds that many entries, which proves the
                // index order.
                EXPECT_EQ(i, rows.size());
                rows.push_back(std::move(row));
                return true;
            });
        EXPECT_EQ(consumed, count);
        ASSERT_EQ(rows.size(), count);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(rows[i], "row" + std::to_string(i));
        EXPECT_LE(most.load(), static_cast<int>(std::min(window, count))) << "window " << window;
        // With a window above 1, at least two jobs must have overlapped, so the run did not
        // serialise them.
        if (window > 1) EXPECT_GT(most.load(), 1) << "window " << window;
    }
}

TEST(OrderedRun, DecliningAResultStopsTheRunAndCancelsWhatIsInFlight)
{
    std::atomic<int> cancelled{0};
    std::atomic<int> waiting{0};
    std::atomic<std::size_t> highestStarted{0};
    std::vector<std::size_t> seen;
    const std::size_t consumed = runInOrder<std::size_t>(
        100, 8, {},
        [&](std::size_t i, std::stop_token stop) {
            // Keeps the highest index any job started, with the same compare-exchange loop as the
            // first test.
            for (std::size_t h = highestStarted; i > h && !highestStarted.compare_exchange_weak(h, i);) {}
            if (i <= 3) {
                // Indexes 0..3 answer; index 0 only once a later one is in flight, so the "No"
                // always finds work to cancel, however loaded the machine is.
                while (i == 0 && waiting.load() == 0) std::this_thread::sleep_for(1ms);
                return i;
            }
            // Counts the jobs parked until their stop token fires; index 0 waits for this, so
            // cancelled work exists before index 2 is declined.
            ++waiting;   // the others wait until the run stops them
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            ++cancelled;
            return i;
        },
        [&](std::size_t i, std::size_t&& value) {
            seen.push_back(value);
            // Answers false for index 2, so the run ends after taking indexes 0, 1 and 2; the
            // declined result still counts in consumed, which is why 3 is expected.
            return i < 2; // "No" at index 2
        });
    EXPECT_EQ(consumed, 3u);
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2}));
    // At least one parked job saw its token stopped, showing the run cancels work in flight.
    EXPECT_GT(cancelled.load(), 0);
    // Allows indexes up to 10, that is no more than the window of 8 past the declined index 2,
    // plus one.
    EXPECT_LT(highestStarted.load(), 2u + 8u + 1u); // never more than the window ahead
}

TEST(OrderedRun, AStopFromOutsideEndsTheRunAtOnce)
{
    std::stop_source outside;
    std::vector<std::size_t> seen;
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        outside.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const std::size_t consumed = runInOrder<std::size_t>(
        10, 4, outside.get_token(),
        [&](std::size_t i, std::stop_token stop) {
            // Only job 0 answers; every other job loops until the outside stop fires after 50 ms.
            if (i == 0) return i;
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms); // a transfer that never answers
            return i;
        },
        [&](std::size_t, std::size_t&& value) {
            seen.push_back(value);
            return true;
        });
    stopper.join();
    // Only result 0 reaches the consumer; the stopped jobs' results are dropped.
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(seen, std::vector<std::size_t>{0});
    // This generous bound only shows that the run returns instead of hanging on jobs that never
    // answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);

    std::stop_source already;
    already.request_stop();
    // A token that is already stopped means no result is consumed, so the run returns 0.
    EXPECT_EQ(runInOrder<int>(5, 2, already.get_token(), [](std::size_t, std::stop_token) { return 1; },
                              [](std::size_t, int&&) { return true; }),
              0u);
}

} // namespace
