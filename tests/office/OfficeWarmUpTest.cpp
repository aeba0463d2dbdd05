// The warm start after login: the office comes up behind the caller, a job that arrives during
// the start shares it instead of starting another, and a missing office fails quietly.
#include "office/OfficeSession.h"
#include "office/OfficeWarmUp.h"
#include "office/WordDocument.h"

#include "OfficeTestSupport.h"

namespace ostrel {
namespace {

using test::templatePath;

TEST(OfficeWarmUp, TheFirstJobFindsTheOfficeItStarted)
{
    OfficeSession session(test::installedOffice());
    {
        OfficeWarmUp warmUp(session, templatePath("入院模板.doc"));
        warmUp.start();
        warmUp.start();   // a second call while the start is under way starts nothing more
        ASSERT_TRUE(warmUp.wait());
    }
    EXPECT_EQ(session.starts(), 1);
    const int pid = session.officePid();
    EXPECT_NE(pid, 0);

    WordDocument word(session);
    ASSERT_TRUE(word.connect());
    EXPECT_TRUE(word.openDocument(templatePath("出院模板.doc")));
    word.quit();
    EXPECT_EQ(session.starts(), 1);
    EXPECT_EQ(session.officePid(), pid);
}

TEST(OfficeWarmUp, AJobDuringTheStartSharesIt)
{
    OfficeSession session(test::installedOffice());
    OfficeWarmUp warmUp(session);
    warmUp.start();
    WordDocument word(session);   // the doctor is quicker than the office
    ASSERT_TRUE(word.connect());
    EXPECT_TRUE(word.openDocument(templatePath("入院模板.doc")));
    word.quit();
    EXPECT_TRUE(warmUp.wait());
    EXPECT_EQ(session.starts(), 1);
}

TEST(OfficeWarmUp, NoOfficeMeansNoStartAndNoFault)
{
    OfficeOptions options;
    options.program = "/nonexistent/libreoffice/soffice";
    OfficeSession session(options);
    OfficeWarmUp warmUp(session, templatePath("入院模板.doc"));
    warmUp.start();
    EXPECT_FALSE(warmUp.wait());
    EXPECT_EQ(session.officePid(), 0);
    // A later warm-up (the next login) tries again.
    warmUp.start();
    EXPECT_FALSE(warmUp.wait());
}

} // namespace
} // namespace ostrel
