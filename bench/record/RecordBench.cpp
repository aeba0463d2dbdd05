// The UI thread's part of a draft save of full record pages.  Target: <= 5 ms.
// Template tree and search over 10,000 templates, each beside its baseline: a bare scan of the same
// table and a bare substring scan of the same names.  Targets: tree <= 100 ms, search <= 20 ms.
// Writing both records on the warm office session, beside a cold office start for each pair.
// Target: both records <= 1.5 s warm.
// The first pair after login: the office warmed from the moment the login window is on screen (as
// the program does) against the lazy start at the first "写病历", with the login and the doctor
// filling a patient in between, each record kept in the archive as "写病历" keeps it.  Target:
// first pair <= 1 s warm-started, also when the doctor presses "写病历" at once (fill_ms 0).
#include "core/AppState.h"
#include "core/LocalRecordArchive.h"
#include "core/SettingsFile.h"
#include "core/TableFile.h"
#include "office/EnvironmentCheck.h"
#include "office/OfficeSession.h"
#include "office/OfficeWarmUp.h"
#include "record/RecordDocuments.h"
#include "record/RecordKeeping.h"
#include "record/RecordOutput.h"
#include "record/RecordWriterWindow.h"
#include "record/LocalTemplateStore.h"
#include "ui/MessageBox.h"

#include "TestWorkbench.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace ostrel;

namespace {

constexpr int kCategories = 50;
constexpr int kTemplates = 10000;

struct Fixture {
    QTemporaryDir dir;
    std::string table;
    std::vector<std::string> names;

    Fixture()
    {
        setRunFolder(dir.path().toStdString());
        { LocalTemplateStore make; make.open(dir.path().toStdString()); }
        table = dir.filePath("mydata/muban.edb").toStdString();
        TableFile t;
        t.open(table);
        t.begin();
        int id = 0;
        for (int c = 0; c < kCategories; ++c) {
            std::vector<std::string> v(kTemplateFieldCount);
            v[F_属于系统 - 1] = kCategoryMark;
            v[F_ID - 1] = std::to_string(++id);
            v[F_FID - 1] = "0";
            v[F_模板名称 - 1] = "系统" + std::to_string(c);
            t.add(v);
            names.push_back(v[F_模板名称 - 1]);
        }
        for (int n = 0; n < kTemplates; ++n) {
            std::vector<std::string> v(kTemplateFieldCount, "因发热咳嗽三天入院，查体见双肺湿啰音。");
            v[F_ID - 1] = std::to_string(++id);
            v[F_FID - 1] = std::to_string(1 + n % kCategories);
            v[F_模板名称 - 1] = "模板" + std::to_string(n);
            t.add(v);
            names.push_back(v[F_模板名称 - 1]);
        }
        t.commit();
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

RecordWriterWindow& window()
{
    static RecordWriterWindow* w = [] {
        fixture();
        static test::TestWorkbench bench;   // the services a window takes, of the fixture's run folder
        static const Workbench services = bench.services();
        auto* made = new RecordWriterWindow(services);
        made->setAttribute(Qt::WA_DeleteOnClose, false);
        if (!made->restoreDone()) {   // the template store is opened on the window's worker
            QEventLoop restored;
            QObject::connect(made, &RecordWriterWindow::restoreFinished, &restored, &QEventLoop::quit);
            restored.exec();
        }
        return made;
    }();
    return *w;
}

void BM_TableScanBaseline(benchmark::State& state)
{
    TableFile t;
    t.open(fixture().table);
    for (auto _ : state) {
        std::size_t bytes = 0;
        if (state.range(0)) t.begin();
        for (t.first(); !t.atEnd(); t.skip()) bytes += t.read(F_ID).size() + t.read(F_FID).size() + t.read(F_模板名称).size();
        if (state.range(0)) t.rollback();
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_LoadTemplateTree(benchmark::State& state)
{
    RecordWriterWindow& w = window();
    for (auto _ : state) {
        // Read on the store's worker, shown on this thread when it arrives.
        QEventLoop shown;
        QObject::connect(&w, &RecordWriterWindow::templateWorkDone, &shown, &QEventLoop::quit);
        w.loadTemplateTree();
        if (w.templateWorkRunning()) shown.exec();
    }
    state.counters["items"] = w.findChild<QTreeWidget*>("树型框1")->topLevelItemCount();
}

void BM_SearchBaseline(benchmark::State& state)
{
    const auto& names = fixture().names;
    for (auto _ : state) {
        int hit = -1;
        for (std::size_t i = 0; i < names.size() && hit < 0; ++i)
            if (names[i].find("模板9999") != std::string::npos) hit = static_cast<int>(i);
        benchmark::DoNotOptimize(hit);
    }
}

void BM_FindTemplate(benchmark::State& state)
{
    RecordWriterWindow& w = window();
    w.findChild<QLineEdit*>("编辑框32")->setText("模板9999");   // the last item in tree order
    for (auto _ : state) w.findTemplate();
}

FormTexts recordPages()
{
    FormTexts pages;
    for (int n = 2; n <= 63; ++n) pages["编辑框" + std::to_string(n)] = "测试文本" + std::to_string(n);
    for (const char* name : {"编辑框_姓名", "编辑框_性别", "编辑框_年龄", "编辑框_床号", "编辑框_住院号", "标签_医生姓名",
                             "标签_医院名称", "标签35"})
        pages[name] = "页眉";
    return pages;
}

bool stageTemplates()
{
    const QString built = qEnvironmentVariable("OSTREL_BUILD_DIR", OSTREL_BUILD_DIR) + "/run/";
    bool ok = true;
    for (const char* name : {"入院模板.doc", "出院模板.doc"}) {
        QFile::remove(fixture().dir.filePath(name));
        ok = QFile::copy(built + name, fixture().dir.filePath(name)) && ok;
    }
    return ok;
}

// Writing a record includes keeping it: its .doc and PDF copied into the archive with a row, as
// "写病历" does (the local archive of the fixture's run folder, opened only to keep records).
bool writeBoth(const FormTexts& pages)
{
    static LocalRecordArchive archive(fixture().dir.path().toStdString(), "bench-key");
    static const bool opened = archive.open(false);
    for (const RecordDocumentPlan& plan : {admissionPlan(pages), dischargePlan(pages)})
        if (!opened || !writeRecordDocument(plan) || !archive.add(recordToKeep(plan, "2026-12-14 08:00:00", "医生")))
            return false;
    return true;
}

void BM_WriteBothRecordsWarm(benchmark::State& state)
{
    if (!stageTemplates()) return state.SkipWithError("templates not staged");
    const FormTexts pages = recordPages();
    if (!writeBoth(pages)) return state.SkipWithError("no office");   // warms the session
    for (auto _ : state)
        if (!writeBoth(pages)) {
            state.SkipWithError("a record was not written");
            break;
        }
}

void BM_WriteBothRecordsColdBaseline(benchmark::State& state)
{
    if (!stageTemplates()) return state.SkipWithError("templates not staged");
    const FormTexts pages = recordPages();
    for (auto _ : state) {
        officeSession().shutdown();
        if (!writeBoth(pages)) {
            state.SkipWithError("a record was not written");
            break;
        }
    }
}

// One iteration = two program starts, each with the office ended before it.  "lazy" starts nothing
// before the first "写病历"; "warm" does what the program does once its login window is on
// screen: the warm-up and the environment check of the office, each on a worker.  Then the login
// takes `login_ms` (state.range(0)): the doctor types account and password and the HIS answers;
// 4 s is a quick doctor (eight characters of account and eight of password at about five a
// second, one key to move between the boxes) on a HIS that answers at once, so the office has
// as little time as the program can count on.  Then the doctor takes `fill_ms` (state.range(1))
// to fill a patient (30 s is quick; 0 is a doctor who presses "写病历" at once and must not wait
// for the office), then both records are written.  Waits are idle, as a person's typing is.
// Counters: the first pair's time and start-to-written for each, and lazy / warm.
void BM_FirstRecordsAfterLogin(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    if (!stageTemplates()) return state.SkipWithError("templates not staged");
    const FormTexts pages = recordPages();
    const auto login = std::chrono::milliseconds(state.range(0));
    const auto fill = std::chrono::milliseconds(state.range(1));
    double lazyPair = 0, warmPair = 0, lazyTotal = 0, warmTotal = 0;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        for (const bool warm : {false, true}) {
            officeSession().shutdown();
            const auto onScreen = Clock::now();
            OfficeWarmUp warmUp(officeSession());
            std::future<bool> checked;
            if (warm) {
                warmUp.start(fixture().dir.filePath("入院模板.doc").toStdString());
                checked = std::async(std::launch::async, [] {
                    checkSpreadsheetProvider();
                    return canReachWordProcessor();
                });
            }
            std::this_thread::sleep_for(login + fill);
            const auto click = Clock::now();
            if (!writeBoth(pages)) return state.SkipWithError("a record was not written");
            const auto written = Clock::now();
            if (checked.valid() && !checked.get()) return state.SkipWithError("the environment check found no office");
            (warm ? warmPair : lazyPair) += ms(written - click);
            (warm ? warmTotal : lazyTotal) += ms(written - onScreen);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["lazy_first_pair_ms"] = lazyPair / n;
    state.counters["warm_first_pair_ms"] = warmPair / n;
    state.counters["lazy_start_to_written_ms"] = lazyTotal / n;
    state.counters["warm_start_to_written_ms"] = warmTotal / n;
    state.counters["first_pair_lazy_over_warm"] = warmPair > 0 ? lazyPair / warmPair : 0;
}

// The UI thread's part of a draft save: every box of the pages and the panel copied and handed to
// the draft writer (its thread writes the table).  The pages hold a long record: 2,000 characters
// in each of the 62 boxes.  Target: <= 5 ms.
void BM_DraftSaveUiThread(benchmark::State& state)
{
    RecordWriterWindow& w = window();
    const QString text = QString::fromUtf8("患者因咳嗽发热三天入院。").repeated(2000 / 12);
    for (int n = 2; n <= 63; ++n) w.setBoxText(QString::fromUtf8("编辑框") + QString::number(n), text);
    for (auto _ : state) w.saveDraftNow();
    w.flushDraft(std::chrono::seconds(30));
    state.counters["characters"] = static_cast<double>(text.size()) * 62;
}

BENCHMARK(BM_DraftSaveUiThread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstRecordsAfterLogin)
    ->ArgNames({"login_ms", "fill_ms"})
    ->Args({4000, 0})
    ->Args({4000, 30000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_WriteBothRecordsWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteBothRecordsColdBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableScanBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTemplateTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindTemplate)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ScriptedDialogs quiet;   // no box may block a measurement
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    officeSession().shutdown();
    return 0;
}
