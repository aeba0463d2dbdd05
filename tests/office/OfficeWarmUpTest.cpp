// The warm-up: the office comes up behind the caller, readied by what a record does with its
// template and leaving nothing of that behind; a job that arrives during the start shares it
// instead of starting another; a second warm-up while the office is warm starts nothing, one after
// the office ended warms a fresh one; a missing office fails quietly, into the log.
#include "core/Log.h"
#include "office/OfficeSession.h"
#include "office/OfficeWarmUp.h"
#include "office/WordDocument.h"

#include "OfficeTestSupport.h"

#include <cstdlib>

namespace ostrel {
namespace {

using test::templatePath;

// The rest of the test writes its temporary files (the profile folder, the warm-up's copies) into
// a folder of its own.
class TemporaryFolderOfItsOwn {
public:
    TemporaryFolderOfItsOwn()
    {
        if (const char* old = std::getenv("TMPDIR")) m_old = old;
        setenv("TMPDIR", m_folder.path().c_str(), 1);
    }
    ~TemporaryFolderOfItsOwn()
    {
        if (m_old) setenv("TMPDIR", m_old->c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // Names in the folder (the office's own temporary files live inside its profile folder).
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(m_folder.path())) found.push_back(e.path().filename().string());
        return found;
    }

private:
    test::TempFolder m_folder;
    std::optional<std::string> m_old;
};

TEST(OfficeWarmUp, TheFirstJobFindsTheOfficeItReadied)
{
    TemporaryFolderOfItsOwn temporary;
    OfficeSession session(test::installedOffice());
    {
        OfficeWarmUp warmUp(session);
        warmUp.start(templatePath("入院模板.doc"));
        warmUp.start(templatePath("入院模板.doc"));   // a second call while the start is under way starts nothing more
        ASSERT_TRUE(warmUp.wait());
    }
    EXPECT_EQ(session.starts(), 1);
    const int pid = session.officePid();
    EXPECT_NE(pid, 0);
    // Only the office's profile folder: the copies the warm-up wrote are gone.
    const auto names = temporary.names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("ostrel-office-", 0), 0u) << names[0];

    WordDocument word(session);
    ASSERT_TRUE(word.connect());
    EXPECT_TRUE(word.openDocument(templatePath("出院模板.doc")));
    word.quit();
    EXPECT_EQ(session.starts(), 1);
    EXPECT_EQ(session.officePid(), pid);
}

TEST(OfficeWarmUp, AgainWhileWarmStartsNothingAndAfterTheOfficeEndedWarmsAFreshOne)
{
    test::TempFolder logs;
    openLogAt(logs.file("ostrel.log"));
    OfficeSession session(test::installedOffice());
    OfficeWarmUp warmUp(session);
    warmUp.start(templatePath("入院模板.doc"));
    ASSERT_TRUE(warmUp.wait());
    const int pid = session.officePid();
    warmUp.start(templatePath("入院模板.doc"));   // the call after the login
    EXPECT_TRUE(warmUp.wait());
    EXPECT_EQ(session.starts(), 1);
    EXPECT_EQ(session.officePid(), pid);
    EXPECT_NE(test::readFile(logs.file("ostrel.log")).find("office: warm already"), std::string::npos);

    session.shutdown();   // recycled, or ended by a job that overran: the next warm-up readies a new one
    warmUp.start(templatePath("入院模板.doc"));
    EXPECT_TRUE(warmUp.wait());
    EXPECT_EQ(session.starts(), 2);
    EXPECT_NE(session.officePid(), 0);
    openLogAt("");
}

TEST(OfficeWarmUp, AJobDuringTheStartSharesIt)
{
    OfficeSession session(test::installedOffice());
    OfficeWarmUp warmUp(session);
    warmUp.start(templatePath("入院模板.doc"));
    WordDocument word(session);   // the doctor is quicker than the office
    ASSERT_TRUE(word.connect());
    EXPECT_TRUE(word.openDocument(templatePath("出院模板.doc")));
    word.quit();
    EXPECT_TRUE(warmUp.wait());
    EXPECT_EQ(session.starts(), 1);
}

TEST(OfficeWarmUp, NoOfficeMeansNoStartAndNoFault)
{
    test::TempFolder logs;
    openLogAt(logs.file("ostrel.log"));
    OfficeOptions options;
    options.program = "/nonexistent/libreoffice/soffice";
    OfficeSession session(options);
    OfficeWarmUp warmUp(session);
    warmUp.start(templatePath("入院模板.doc"));
    EXPECT_FALSE(warmUp.wait());
    EXPECT_EQ(session.officePid(), 0);
    EXPECT_NE(test::readFile(logs.file("ostrel.log")).find("office: warm start failed"), std::string::npos);
    // A later warm-up (after the login) tries again.
    warmUp.start(templatePath("入院模板.doc"));
    EXPECT_FALSE(warmUp.wait());
    openLogAt("");
}

} // namespace
} // namespace ostrel
