#include "ui/ProgramLife.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

// The handler only writes the signal number into a pipe; the event loop (or the watcher thread)
// reads it.
int g_signalPipe[2] = {-1, -1};

void onQuitSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

struct Step {
    bool owned = false;
    QPointer<QObject> owner;
    std::function<void()> run;
};

// UI thread only.
std::vector<Step>& steps()
{
    static std::vector<Step> all;
    return all;
}

void runSteps()
{
    // A step may add or end windows: run a copy, owners' steps first.
    const std::vector<Step> all = steps();
    for (const bool owned : {true, false})
        for (const Step& step : all)
            if (step.owned == owned && (!owned || step.owner)) step.run();
}

// Waits on the pipe off the UI thread: the steps are handed to the UI thread, and the process
// ends when they are done or when the limit is reached, whichever comes first.
void watchForSessionEnd(QCoreApplication* app)
{
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto finished = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        app,
        [done, finished] {
            runSteps();
            std::lock_guard lock(done->first);
            *finished = true;
            done->second.notify_all();
        },
        Qt::QueuedConnection);
    {
        std::unique_lock lock(done->first);
        done->second.wait_for(lock, std::chrono::milliseconds(kSessionEndLimitMs), [&] { return *finished; });
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

} // namespace

void setUpProgramLife(QCoreApplication& app, bool endAtOnce)
{
    std::setlocale(LC_NUMERIC, "C");

    if (g_signalPipe[0] >= 0) return;
    if (endAtOnce) {
        if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
        std::thread(watchForSessionEnd, &app).detach();
    } else {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
            unsigned char byte = 0;
            while (::read(g_signalPipe[0], &byte, 1) == 1) {
            }
            app.quit();
        });
    }
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void atSessionEnd(QObject* owner, std::function<void()> step)
{
    auto& all = steps();
    // Steps of owners that are gone are dropped on the way.
    std::erase_if(all, [](const Step& s) { return s.owned && !s.owner; });
    all.push_back({owner != nullptr, owner, std::move(step)});
}

} // namespace ostrel
