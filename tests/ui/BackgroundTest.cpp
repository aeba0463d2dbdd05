// A job's result reaches its window on the UI thread, once, and never a window that has gone or
// a job that was replaced; labels speak what they show.
#include "ui/Background.h"
#include "ui/ListFill.h"
#include "ui/ControlNames.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace ostrel;

namespace {

// A worker that waits until the test opens the gate (or its job is stopped).
struct Gate {
    std::mutex mutex;
    std::condition_variable_any opened;
    bool open = false;
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    // True when opened, false when stopped first.
    bool wait(std::stop_token stop)
    {
        std::unique_lock lock(mutex);
        return opened.wait(lock, stop, [this] { return open; });
    }
};

} // namespace

class BackgroundTest : public QObject {
    Q_OBJECT
private slots:
    void deliversOnTheUiThreadWhileTheLoopRuns()
    {
        QObject window;
        Background job(&window);
        Gate gate;
        QThread* deliveredOn = nullptr;
        int result = 0;
        job.run([&gate](std::stop_token stop) { return gate.wait(stop) ? 42 : -1; },
                [&](int value) {
                    deliveredOn = QThread::currentThread();
                    result = value;
                });
        QVERIFY(job.busy());
        // The UI thread keeps turning while the worker waits.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { if (++ticks == 3) gate.release(); });
        tick.start(5);
        QTRY_COMPARE(result, 42);
        QCOMPARE(deliveredOn, QThread::currentThread());
        QVERIFY(ticks >= 3);
        QVERIFY(!job.busy());
    }

    void aReplacedJobsResultIsDropped()
    {
        QObject window;
        Background job(&window);
        Gate first;
        std::atomic<bool> firstSawStop{false};
        QStringList delivered;
        job.run([&](std::stop_token stop) {
                    firstSawStop = !first.wait(stop);
                    return QStringLiteral("first");
                },
                [&](QString v) { delivered << v; });
        job.run([](std::stop_token) { return QStringLiteral("second"); }, [&](QString v) { delivered << v; });
        QTRY_COMPARE(delivered, QStringList{QStringLiteral("second")});
        QTRY_VERIFY(firstSawStop.load());
        QTest::qWait(20);
        QCOMPARE(delivered, QStringList{QStringLiteral("second")});
    }

    void aWindowThatIsGoneGetsNothingAndClosingDoesNotWait()
    {
        std::atomic<bool> workerEnded{false};
        bool delivered = false;
        Gate gate;
        {
            QObject window;
            Background job(&window);
            job.run([&](std::stop_token stop) {
                        gate.wait(stop);
                        workerEnded = true;
                    },
                    [&] { delivered = true; });
        }   // the window goes while its worker still waits: no join, a stop request
        QTRY_VERIFY(workerEnded.load());
        QTest::qWait(20);
        QVERIFY(!delivered);
    }

    void aFillThatLeavesItsWorkerNeverHoldsTheWindow()
    {
        // Work that cannot be cut short: it ignores the stop request and waits for the gate, which
        // a watchdog opens after a minute should the window wait for the worker.
        Gate gate;
        std::atomic<bool> watchdogOpened{false}, workerEnded{false};
        std::jthread watchdog([&](std::stop_token stop) {
            std::mutex mutex;
            std::condition_variable_any never;
            std::unique_lock lock(mutex);
            never.wait_for(lock, stop, std::chrono::minutes(1), [] { return false; });
            if (stop.stop_requested()) return;
            watchdogOpened = true;
            gate.release();
        });
        bool added = false, asked = false;
        {
            QObject window;
            ListFill<int> fill(&window, ListFill<int>::OnStop::Leave);
            fill.startAsking(
                [&](std::stop_token, const auto& post, const auto& ask) {
                    gate.wait({});
                    post(1);
                    ask([&] { return asked = true; });
                    workerEnded = true;
                },
                [&](int) { added = true; });
            QVERIFY(fill.running());
        }   // the window goes while its worker still waits
        QVERIFY2(!watchdogOpened.load(), "the window waited for its worker");
        watchdog.request_stop();
        gate.release();
        QTRY_VERIFY(workerEnded.load());
        QCoreApplication::processEvents();
        QVERIFY(!added);
        QVERIFY(!asked);
    }

    void labelsSpeakTheirCurrentText()
    {
        QWidget window;
        auto* count = tagged(new QLabel(QStringLiteral("0个"), &window), QStringLiteral("标签2"), QStringLiteral("模板数"));
        auto* box = tagged(new QLineEdit(&window), QStringLiteral("编辑框1"), QStringLiteral("姓名"));
        count->setText(QStringLiteral("2个"));
        QCOMPARE(QAccessible::queryAccessibleInterface(count)->text(QAccessible::Name), QStringLiteral("2个"));
        QCOMPARE(count->accessibleDescription(), QStringLiteral("标签2"));
        QCOMPARE(box->accessibleName(), QStringLiteral("姓名"));
        QVERIFY(labelsNotSpeakingTheirText(&window).isEmpty());

        // A form that fixed a label's words: caught, and nameForm mends it.
        auto* status = new QLabel(QStringLiteral("正在连接..."), &window);
        status->setObjectName(QStringLiteral("状态"));
        status->setAccessibleName(QStringLiteral("状态"));
        QCOMPARE(labelsNotSpeakingTheirText(&window).size(), 1);
        nameForm(&window);
        QVERIFY(labelsNotSpeakingTheirText(&window).isEmpty());
        QCOMPARE(status->accessibleDescription(), QStringLiteral("状态"));
    }
};

QTEST_MAIN(BackgroundTest)
#include "BackgroundTest.moc"
