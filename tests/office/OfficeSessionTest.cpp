// The private office session: missing or broken office programs, offices that die or hang
// mid-job, recycling, and the two checks the login window runs.
#include "office/EnvironmentCheck.h"
#include "office/ExcelTable.h"
#include "office/OfficeSession.h"
#include "reports/ReportWorkbooks.h"
#include "office/WordDocument.h"

#include "OfficeTestSupport.h"

#include <signal.h>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;
using test::templatePath;

TEST(OfficeSession, AnOfficeProgramThatIsMissingOrNotAnOfficeFailsCleanly)
{
    const char* programs[] = {"/nonexistent/libreoffice/soffice", "/bin/false", "/etc/hostname"};
    TempFolder folder;
    test::writeFile(folder.file("a.xls"), inpatientReportWorkbook());
    for (const char* program : programs) {
        SCOPED_TRACE(program);
        OfficeOptions options;
        options.program = program;
        options.startTimeout = 20s;
        OfficeSession session(options);
        EXPECT_FALSE(session.ensureRunning());
        EXPECT_EQ(session.officePid(), 0);
        WordDocument word(session);
        EXPECT_FALSE(word.connect());
        EXPECT_FALSE(word.openDocument(templatePath("入院模板.doc")));
        ExcelTable table(session);
        EXPECT_FALSE(table.openWorkbook(excelConnectionText(kAceProvider, folder.file("a.xls"), false)));
        EXPECT_EQ(table.providerError(), "") << "no engine means no provider";
    }
}

TEST(OfficeSession, LoginChecksWithoutAnOffice)
{
    OfficeOptions options;
    options.program = "/nonexistent/libreoffice/soffice";
    resetOfficeSession(options);
    SpreadsheetCheck check = checkSpreadsheetProvider();
    EXPECT_FALSE(check.opened);
    EXPECT_EQ(check.provider, kAceProvider);
    EXPECT_EQ(check.errorText, "");
    EXPECT_FALSE(canReachWordProcessor());
}

TEST(OfficeSession, LoginChecksWithTheOffice)
{
    resetOfficeSession(test::installedOffice());
    TempFolder folder;
    test::writeFile(folder.file("probe.xls"), outpatientReportWorkbook());

    // The probe file of the login check does not exist here: the provider answers with an error
    // text, so the check stays with ACE and offers no engine download.
    SpreadsheetCheck missing = checkSpreadsheetProvider();
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.provider, kAceProvider);
    EXPECT_FALSE(missing.errorText.empty());
    EXPECT_EQ(missing.errorText.find("外部数据库驱动程序 (1) 中的意外错误"), std::string::npos);

    SpreadsheetCheck present = checkSpreadsheetProvider(folder.file("probe.xls"));
    EXPECT_TRUE(present.opened);
    EXPECT_EQ(present.provider, kAceProvider);
    EXPECT_EQ(present.errorText, "");

    EXPECT_TRUE(canReachWordProcessor());
    EXPECT_NE(officeSession().officePid(), 0) << "quit keeps the office warm";
}

TEST(OfficeSession, AJobSurvivesAnOfficeThatDiesOrHangsMidJob)
{
    struct Case {
        const char* what;
        int signal;
    };
    const Case cases[] = {{"office killed", SIGKILL}, {"office frozen", SIGSTOP}};
    TempFolder folder;
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        OfficeOptions options = test::installedOffice();
        options.callTimeout = 5s;   // a frozen office is ended after this
        OfficeSession session(options);
        const std::string out = folder.file(std::string(tc.what) + ".doc");
        {
            WordDocument word(session);
            ASSERT_TRUE(word.connect());
            ASSERT_TRUE(word.openDocument(templatePath("入院模板.doc")));
            ASSERT_TRUE(word.setCellText(word.application(), 1, 1, 2, "甲"));
            ASSERT_TRUE(word.deleteCell(word.application(), 1, 10, 1));
            const int first = session.officePid();
            ASSERT_NE(first, 0);
            ASSERT_EQ(kill(-first, tc.signal), 0);
            // The step after the failure runs on a fresh office that replayed the earlier steps.
            EXPECT_TRUE(word.setCellText(word.application(), 1, 1, 4, "乙"));
            EXPECT_EQ(session.starts(), 2);
            EXPECT_NE(session.officePid(), first);
            ASSERT_TRUE(word.saveDocumentAs(out));
        }
        WordDocument check(session);
        ASSERT_TRUE(check.connect());
        ASSERT_TRUE(check.openDocument(out));
        WordApplication app = check.application();
        EXPECT_EQ(check.getCellText(app, 1, 1, 2), "甲");
        EXPECT_EQ(check.getCellText(app, 1, 1, 4), "乙");
        // Deleted exactly once: the text cell took the label's place and row 11 is still there.
        EXPECT_EQ(check.getCellText(app, 1, 10, 1), "");
        EXPECT_FALSE(check.setCellText(app, 1, 10, 2, "x"));
        EXPECT_EQ(check.getCellText(app, 1, 11, 1), "家族史：");
    }
}

TEST(OfficeSession, RecyclesTheOfficeAfterTheConfiguredNumberOfJobs)
{
    OfficeOptions options = test::installedOffice();
    options.recycleAfter = 2;
    OfficeSession session(options);
    int firstPid = 0;
    for (int job = 1; job <= 3; ++job) {
        SCOPED_TRACE(job);
        WordDocument word(session);
        ASSERT_TRUE(word.connect());
        if (job == 1) firstPid = session.officePid();
        ASSERT_TRUE(word.openDocument(templatePath("出院模板.doc")));
        EXPECT_EQ(word.getCellText(word.application(), 1, 1, 1), "姓名：");
    }
    // Recycled once after two jobs; a loaded machine may add a restart after a start-up time-out.
    EXPECT_GE(session.starts(), 2);
    EXPECT_NE(session.officePid(), firstPid);
}

} // namespace
} // namespace ostrel
