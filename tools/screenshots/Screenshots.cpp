// Writes the README screenshots of the start-up, login, main, settings and record writer windows, the record
// archive and a record in the PDF window, and of the invoice report (also with its chart after an import), the
// two statistics with their charts and the order execution query against the HIS simulator.  Run it under a
// real display server (xvfb-run) so the pictures show what a user sees:
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/dev/bin/shell_screenshots docs
#include "app/LoginWindow.h"
#include "app/MainWindow.h"
#include "app/Services.h"
#include "app/SettingsHost.h"
#include "app/SettingsWindow.h"
#include "app/Shell.h"
#include "app/ShellState.h"
#include "app/StartupWindow.h"
#include "core/AppState.h"
#include "core/Settings.h"
#include "core/SettingsFile.h"
#include "FakePlatform.h"
#include "HisSimulator.h"
#include "InvoiceMonth.h"
#include "WardFixture.h"
#include "core/InstallSettings.h"
#include "core/TimeFormat.h"
#include "his/HisLogin.h"
#include "core/LocalRecordArchive.h"
#include "record/RecordArchiveWindow.h"
#include "record/RecordWriterWindow.h"
#include "reports/InpatientReportWindow.h"
#include "stats/DischargeStatisticsWindow.h"
#include "stats/IncomeStatisticsWindow.h"
#include "stats/OrderExecutionWindow.h"
#include "ui/CheckResultWindow.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTreeWidget>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace ostrel;

namespace {

void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool shoot(QWidget* w, const QString& file, int margin)
{
    std::fprintf(stderr, "screenshots: %s\n", qPrintable(file));
    settle(400);
    // The widget renders itself: a grab of the screen would miss windows that the X server has
    // not composed yet (and shows black for translucent ones under a bare Xvfb).
    (void)margin;
    return w->grab().save(file);
}

// Runs the event loop until `signal` of `sender` arrives (or 30 s pass); false on a time-out.
template <class Sender, class Signal> bool waitFor(Sender* sender, Signal signal)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

template <class T> T* control(QWidget* w, const char* name) { return w->findChild<T*>(QString::fromUtf8(name)); }

// The month-end check: the simulator's list for the clerk (no totals row, near misses, missing
// patients) converted by the office and imported into the month's cooperative-insurance invoices.
bool shootCheck(const QString& out)
{
    auto* report = new InpatientReportWindow(workbench());
    report->show();
    control<QComboBox>(report, "医疗类别_组合框")->setCurrentIndex(2);   // 城乡
    control<QLineEdit>(report, "发票起始_编辑框")->setText("30001");
    control<QLineEdit>(report, "发票结束_编辑框")->setText("30500");
    control<QPushButton>(report, "获取数据按钮")->click();
    if (!waitFor(report, &InvoiceReportWindow::fetchEnded)) return false;
    QTemporaryDir lists;
    if (!sim::writeInvoiceMonthLists(lists.path().toStdString())) return false;
    const QString source = lists.filePath(QString::fromUtf8("住院补偿核对表.fods"));
    const int converted = QProcess::execute(
        "soffice", {"-env:UserInstallation=file://" + lists.filePath("profile"), "--headless", "--norestore",
                    "--convert-to", "xls", "--outdir", lists.path(), source});
    const QString workbook = lists.filePath(QString::fromUtf8("住院补偿核对表.xls"));
    if (converted != 0 || !QFile::exists(workbook)) {
        std::fprintf(stderr, "screenshots: the office did not convert the check list\n");
        return false;
    }
    writeSetting(setting::InpatientCompensation.sheet, "住院补偿");
    writeSetting(setting::InpatientCompensation.name, "2");
    writeSetting(setting::InpatientCompensation.total, "3");
    writeSetting(setting::InpatientCompensation.amount, "4");
    ScriptedDialogs dialogs;
    dialogs.answerFile(workbook);
    control<QPushButton>(report, "导入补偿数据_按钮")->click();
    for (int waited = 0; report->importing() && waited < 120000; waited += 100) settle(100);
    CheckResultWindow* check = report->checkWindow();
    if (!check) return false;
    // The report beside its chart of the month's amounts.
    report->resize(1400, 620);
    bool ok = shoot(report, out + "/report-chart.png", 0);
    check->resize(820, 460);
    control<QTabWidget>(check, "分组_选项卡")->setCurrentIndex(1);
    std::fprintf(stderr, "screenshots: %s\n", qPrintable(control<QLabel>(check, "计数_标签")->text()));
    ok &= shoot(check, out + "/check.png", 0);
    check->close();
    report->hide();
    return ok;
}

// The windows that read the HIS, against the simulator with doctor01 logged in: a fetched month of
// inpatient invoices, the discharge and income statistics of May 2018 and the ward's order execution.
bool shootHisWindows(const QString& out)
{
    sim::HisSimulator his;
    his.setWard(sim::sampleWard(todayLocal()));
    if (!his.startOnFreeAddress()) return false;
    writeSetting(setting::HisHost, his.address());
    writeSetting(setting::Edition, "0");
    if (!networkLogin(appState().his, "doctor01", "his-pass-01").ok) {
        std::fprintf(stderr, "screenshots: the simulator refused the login\n");
        return false;
    }
    readOrganisationCode(appState().his);
    std::fprintf(stderr, "screenshots: logged in to the simulator at %s\n", his.address().c_str());
    // A question on the way (a serial without an invoice: skip it?) takes its first answer.
    ScriptedDialogs dialogs;
    bool ok = true;

    auto* report = new InpatientReportWindow(workbench());
    report->show();
    control<QLineEdit>(report, "发票起始_编辑框")->setText("30001");
    control<QLineEdit>(report, "发票结束_编辑框")->setText("30030");
    control<QPushButton>(report, "获取数据按钮")->click();
    ok &= waitFor(report, &InvoiceReportWindow::fetchEnded) && shoot(report, out + "/report.png", 0);
    report->hide();
    ok &= shootCheck(out);

    auto* discharge = new DischargeStatisticsWindow(workbench());
    discharge->show();
    ok &= waitFor(discharge, &DischargeStatisticsWindow::doctorsLoaded);
    control<QDateEdit>(discharge, "日期框2")->setDate(QDate(2018, 5, 1));
    control<QDateEdit>(discharge, "日期框3")->setDate(QDate(2018, 5, 31));
    control<QPushButton>(discharge, "按钮17")->click();
    ok &= waitFor(discharge, &DischargeStatisticsWindow::statisticsFinished) && shoot(discharge, out + "/discharge.png", 0);
    discharge->hide();

    auto* income = new IncomeStatisticsWindow(workbench());
    income->show();
    control<QDateEdit>(income, "开始日期框")->setDate(QDate(2018, 5, 1));
    control<QDateEdit>(income, "结束日期框")->setDate(QDate(2018, 5, 31));
    control<QPushButton>(income, "按钮16")->click();
    ok &= waitFor(income, &IncomeStatisticsWindow::statisticsFinished) && shoot(income, out + "/income.png", 0);
    income->hide();

    auto* orders = new OrderExecutionWindow(workbench());
    orders->show();
    if (orders->opening()) ok &= waitFor(orders, &OrderExecutionWindow::opened);
    orders->query();
    ok &= waitFor(orders, &OrderExecutionWindow::queryFinished) && shoot(orders, out + "/orders.png", 0);
    orders->hide();
    for (const ShownMessage& m : dialogs.messages())
        std::fprintf(stderr, "screenshots: answered \"%s\"\n", qPrintable(m.text));
    his.stop();
    return ok;
}

// A written admission record's PDF: a page head, the particulars and the history, two pages.
bool writeSampleRecord(const QString& path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(20, 18, 20, 18), QPageLayout::Millimeter);
    writer.setResolution(150);
    QPainter painter;
    if (!painter.begin(&writer)) return false;
    const int width = painter.viewport().width();
    QFont title(QStringLiteral("WenQuanYi Micro Hei"), 18, QFont::Bold);
    QFont body(QStringLiteral("WenQuanYi Micro Hei"), 11);
    const char* const lines[] = {
        "姓名：周玉兰　　性别：女　　年龄：67岁　　床号：12　　住院号：0000001220",
        "入院时间：2026-12-14 15:40　　记录时间：2026-12-14 16:20　　病史陈述者：患者本人",
        "",
        "主诉：反复咳嗽、咳痰10年，加重伴气促3天。",
        "现病史：患者10年前受凉后出现咳嗽、咳白色泡沫痰，冬春季节易发，每年持续3个月以上。",
        "3天前受凉后咳嗽加重，咳黄色黏痰，伴活动后气促，无发热、胸痛、咯血。",
        "既往史：否认高血压、糖尿病病史，否认结核、肝炎等传染病史，无手术外伤史。",
        "个人史：生于本地，无吸烟饮酒史。婚育史：适龄婚育，育1子1女，均体健。",
        "",
        "体格检查：T 36.8度　P 92次/分　R 22次/分　BP 132/80mmHg",
        "神志清楚，口唇轻度发绀，桶状胸，双肺叩诊过清音，双肺可闻及散在湿啰音。",
        "心率92次/分，律齐，各瓣膜听诊区未闻及病理性杂音。腹软，无压痛，双下肢无水肿。",
        "",
        "辅助检查：血常规 WBC 11.2×10^9/L，N 82%。胸片示双肺纹理增粗紊乱。",
        "",
        "初步诊断：慢性阻塞性肺疾病急性加重",
        "",
        "医师签名：王医生",
    };
    for (int page = 0; page < 2; ++page) {
        if (page) writer.newPage();
        painter.setFont(title);
        painter.drawText(QRect(0, 0, width, 90), Qt::AlignCenter, QString::fromUtf8(page ? "入院记录（续）" : "青石镇卫生院　入院记录"));
        painter.setFont(body);
        int y = 140;
        for (const char* line : lines) {
            painter.drawText(QRect(0, y, width, 40), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(line));
            y += 46;
        }
    }
    return painter.end();
}

// "病历档案" with a few kept records, one of them changed on the disk since it was written.
bool shootArchive(const QString& out)
{
    LocalRecordArchive archive(runFolder(), installSetting(setting::RecordTablePassword));
    if (!archive.open()) return false;
    const char* const records[][4] = {
        {"0000001201", "赵春梅", "入院记录", "2026-12-10 09:12:40"}, {"0000001188", "钱国强", "出院记录", "2026-12-11 15:40:02"},
        {"0000001188", "钱国强", "入院记录", "2026-12-11 15:38:51"}, {"0000001215", "孙秀英", "入院记录", "2026-12-12 10:05:17"},
        {"0000001216", "李建华", "入院记录", "2026-12-14 08:47:30"},
    };
    for (const auto& r : records) {
        for (const char* ext : {".doc", ".pdf"}) {
            QFile file(QString::fromStdString(runPath(std::string("kept") + ext)));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
            file.write(QByteArray(r[1]) + r[2]);
        }
        const auto kept = archive.add({r[0], r[1], r[2], r[3], "王医生", runPath("kept.doc"), runPath("kept.pdf")});
        if (!kept) return false;
        if (std::string(r[1]) == "孙秀英") {
            QFile changed(QString::fromStdString(archive.localPath(*kept, true)));
            if (changed.open(QIODevice::Append)) changed.write("changed");
        }
    }
    // The newest one is a written record of two pages, as the office lays one out.
    if (!writeSampleRecord(QString::fromStdString(runPath("kept.pdf")))) return false;
    QFile(QString::fromStdString(runPath("kept.doc"))).open(QIODevice::WriteOnly | QIODevice::Truncate);
    if (!archive.add({"0000001220", "周玉兰", "入院记录", "2026-12-14 16:20:05", "王医生", runPath("kept.doc"), runPath("kept.pdf")}))
        return false;
    auto* window = new RecordArchiveWindow(workbench(), nullptr);
    window->show();
    bool ok = waitFor(window, &RecordArchiveWindow::listed) && shoot(window, out + "/archive.png", 0);
    // "查看PDF" on it: the program's own viewer.
    auto* list = control<QTreeWidget>(window, "列表_档案");
    list->setCurrentItem(list->topLevelItem(0));
    QWidget* viewer = nullptr;
    QObject::connect(window, &RecordArchiveWindow::pdfOpened, [&viewer](QWidget* w) { viewer = w; });
    window->openPdf();
    ok &= waitFor(window, &RecordArchiveWindow::pdfOpened) || viewer;
    if (viewer) {
        viewer->resize(760, 860);
        ok &= shoot(viewer, out + "/pdf-window.png", 0);
        viewer->close();
    }
    window->hide();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("docs");
    QDir().mkpath(out);
    QTemporaryDir run;
    setRunFolder(run.path().toStdString());
    setPlatform(std::make_unique<FakePlatform>());     // no probe, nothing started
    shell::setEndProgramHandler([](int) {});
    ProgramServices services;   // no login steps: no environment check
    AppState& state = appState();
    state.login.displayName = "王医生";
    state.login.hospitalName = "示例镇中心卫生院";

    bool ok = true;
    // The start-up window while its worker is still busy.
    shellState().networkReachable = true;
    auto* startup = new StartupWindow(workbench(), services.shell(), [](const std::string&, const ProgressCallback&) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return std::string();
    }, false);
    startup->show();
    ok &= shoot(startup, out + "/startup.png", 0);
    startup->hide();

    auto* login = new LoginWindow(workbench(), services.shell());
    login->move(200, 150);
    login->show();
    ok &= shoot(login, out + "/login.png", 12);
    login->hide();

    // The main window as it stands once the update check let the user in; the login window above
    // has marked a check due, which would stop here at its no-network question.
    shellState().updateCheckDue = false;
    auto* main = new MainWindow(workbench(), services.shell(), [](const std::string&, const ProgressCallback&) { return std::string(); });
    main->letUserIn();
    main->move(250, 200);
    main->show();
    ok &= shoot(main, out + "/main.png", 0);

    ShellSettingsHost host(services.shell());
    auto* settings = new SettingsWindow(workbench(), host, SettingsPage::About, main, [](const std::string&, const ProgressCallback&) { return std::string(); });
    settings->show();
    ok &= shoot(settings, out + "/settings.png", 0);
    settings->hide();

    auto* writer = new RecordWriterWindow(workbench());
    writer->show();
    // The template tree arrives from the window's worker.
    ok &= (writer->restoreDone() || waitFor(writer, &RecordWriterWindow::restoreFinished)) &&
          shoot(writer, out + "/record.png", 0);
    writer->hide();
    ok &= shootArchive(out);
    ok &= shootHisWindows(out);
    std::fflush(nullptr);
    std::_Exit(ok ? 0 : 1);   // the start-up worker may still sleep
}
