// The child dosage and amount windows driven through their controls, over a real drug table.
#include "calculators/AmountCapitalsWindow.h"
#include "calculators/ChildDosageWindow.h"
#include "calculators/ChildDrugTable.h"

#include "TestWorkbench.h"
#include "core/SettingsFile.h"
#include "ui/ControlNames.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <clocale>
#include <string>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QThread>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace ostrel;

class CalculatorWindowsTest : public QObject {
    Q_OBJECT

private:
    // Temporary folder made the run folder in initTestCase; it lives as long as the test object,
    // so every test's windows read the same mydata/etyy.edb written under it.
    QTemporaryDir m_dir;

    // Gathers one column's text from the top-level rows in list order, so whole list contents can
    // be compared with a single QCOMPARE.
    static QStringList listed(QTreeWidget* list, int column)
    {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i) texts << list->topLevelItem(i)->text(column);
        return texts;
    }
    // Typing starts a fill of the list. The helper waits until fillRunning is false, then lets
    // pending events run before the caller reads the list.
    static void search(ChildDosageWindow& window, QLineEdit* box, const QString& text)
    {
        box->setText(text);
        QTRY_VERIFY(!window.fillRunning());
        QCoreApplication::processEvents();
    }
    // Selects the row whose column 1 holds exactly this name. A failing QVERIFY here returns only
    // from this helper, so the calling test carries on with no row chosen.
    static void choose(QTreeWidget* list, const QString& name)
    {
        const auto found = list->findItems(name, Qt::MatchExactly, 1);
        QVERIFY(found.size() == 1);
        list->setCurrentItem(found.front());
    }

private slots:
    // Writes a five-row drug table with fields in the order number, name, unit, usage, formula,
    // pinyin code. Row 3 has no name and the last row has no number, to cover both edge cases in
    // the tests below.
    void initTestCase()
    {
        // Run a second time under a decimal-comma locale (see CMakeLists.txt): that locale must
        // really be in force, or the run shows nothing.
        if (qgetenv("LC_ALL") == "de_DE.UTF-8")
            QVERIFY2(std::string(localeconv()->decimal_point) == ",", "de_DE.UTF-8 missing: run scripts/setup");
        QVERIFY(m_dir.isValid());
        // Makes runPath resolve inside the temporary folder, both for writing the table here and
        // for the windows that load it.
        setRunFolder(m_dir.path().toStdString());
        QDir().mkpath(m_dir.path() + "/mydata");
        QVERIFY(ChildDrugTable::write(runPath("mydata/etyy.edb"),
                                      {{"1", "阿莫西林", "mg", "每日20-40mg/kg", "体重*10", "AMXL"},
                                       {"2", "布洛芬", "mg", "每次5-10mg/kg", "体重*5*2", "BLF"},
                                       {"3", "", "mg", "", "体重*1", "KONG"},
                                       {"4", "阿奇霉素", "mg", "每日10mg/kg", "体重", "AQMS"},
                                       {"", "空编号", "ml", "", "体重*0.5", "KBH"}}));
    }

    void searchByNameOrPinyin()
    {
        test::TestWorkbench tb;
        ChildDosageWindow window(tb.services());
        auto* list = window.findChild<QTreeWidget*>("超级列表框1");
        auto* box = window.findChild<QLineEdit*>("编辑框1");
        QVERIFY(list && box);
        // Waits for the fill the window starts when it opens.
        QTRY_VERIFY(!window.fillRunning());
        QCoreApplication::processEvents();
        // At opening: every drug that has a name, numbered from 1, in the list's column order.
        QCOMPARE(listed(list, 1), (QStringList{"阿莫西林", "布洛芬", "阿奇霉素", "空编号"}));
        // Column 0 counts rows from 1 and is not the drug number: the row with no number still
        // gets 4.
        QCOMPARE(listed(list, 0), (QStringList{"1", "2", "3", "4"}));
        // Column 4 holds the drug number, column 5 the formula and column 6 the pinyin code.
        QCOMPARE(list->topLevelItem(0)->text(4), QString("1"));
        QCOMPARE(list->topLevelItem(0)->text(5), QString("体重*10"));
        QCOMPARE(list->topLevelItem(0)->text(6), QString("AMXL"));

        // Text matches a name anywhere ("莫西") or the start of a pinyin code ("A"). Lowercase "amx"
        // finds nothing even though the code is "AMXL". "KONG" brings up the nameless row, which
        // the opening list leaves out.
        const struct {
            const char* typed;
            QStringList names;
        } cases[] = {
            {"阿", {"阿莫西林", "阿奇霉素"}},
            {"莫西", {"阿莫西林"}},
            {"A", {"阿莫西林", "阿奇霉素"}},
            {"amx", {}},
            {"KONG", {""}},
            {"", {"阿莫西林", "布洛芬", "", "阿奇霉素", "空编号"}},   // typed empty: every pinyin code
        };
        for (const auto& c : cases) {
            search(window, box, QString::fromUtf8(c.typed));
            QCOMPARE(listed(list, 1), c.names);
        }

        // A newer text replaces a fill whose rows are still on their way: the list matches the box.
        box->setText(QStringLiteral("阿"));
        // Spins until the worker for "阿" has produced its rows, with a 60 s cap. The next search
        // then starts while those rows may still be waiting to reach the list, and the list must
        // show only the newer result.
        QDeadlineTimer deadline(60000);
        while (!window.fillWorkerDone() && !deadline.hasExpired()) QThread::yieldCurrentThread();
        QVERIFY(window.fillWorkerDone());
        search(window, box, "BLF");
        QCOMPARE(listed(list, 1), (QStringList{"布洛芬"}));

        // Focusing the search box with text in it empties it and lists again.
        search(window, box, "BLF");
        // One row before focusing, so the count of 5 afterwards proves the list was filled again.
        QCOMPARE(list->topLevelItemCount(), 1);
        // Focus only really moves, and the focus handler only runs, once the window is shown and
        // active.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        box->setFocus();
        QVERIFY(box->text().isEmpty());
        QTRY_VERIFY(!window.fillRunning());
        QCoreApplication::processEvents();
        // Five rows, as for empty text: every drug, including the nameless one.
        QCOMPARE(list->topLevelItemCount(), 5);
    }

    // Clicking a radio button moves focus to its box, and focusing a box checks its radio button.
    // The two buttons stay mutually exclusive either way.
    void radioButtonsAndBoxesFollowEachOther()
    {
        test::TestWorkbench tb;
        ChildDosageWindow window(tb.services());
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* ageRadio = window.findChild<QRadioButton*>("年龄_单选框");
        auto* weightRadio = window.findChild<QRadioButton*>("体重_单选框");
        auto* age = window.findChild<QLineEdit*>("编辑框_年龄");
        auto* weight = window.findChild<QLineEdit*>("编辑框_体重");

        QTest::mouseClick(ageRadio, Qt::LeftButton);
        QVERIFY(age->hasFocus());
        QVERIFY(ageRadio->isChecked());
        weight->setFocus();
        QVERIFY(weightRadio->isChecked());
        QVERIFY(!ageRadio->isChecked());
        age->setFocus();
        QVERIFY(ageRadio->isChecked());
        QVERIFY(!weightRadio->isChecked());
        QTest::mouseClick(weightRadio, Qt::LeftButton);
        QVERIFY(weight->hasFocus());
    }

    void calculateFromWeightOrAge()
    {
        // Records every message and input dialog instead of showing it, so texts, captions and
        // icons can be checked and answers queued.
        ScriptedDialogs dialogs;
        test::TestWorkbench tb;
        ChildDosageWindow window(tb.services());
        auto* list = window.findChild<QTreeWidget*>("超级列表框1");
        auto* ageRadio = window.findChild<QRadioButton*>("年龄_单选框");
        auto* weightRadio = window.findChild<QRadioButton*>("体重_单选框");
        auto* age = window.findChild<QLineEdit*>("编辑框_年龄");
        auto* unit = window.findChild<QComboBox*>("组合框1");
        auto* weight = window.findChild<QLineEdit*>("编辑框_体重");
        auto* dose = window.findChild<QLineEdit*>("编辑框_用量");
        QTRY_VERIFY(!window.fillRunning());
        QCoreApplication::processEvents();

        // With no drug selected, calculate gives an information message and nothing else.
        window.calculate();
        QCOMPARE(dialogs.lastMessage().text, QString("请在左边选择你需要计算用量的药品。"));
        QCOMPARE(dialogs.lastMessage().icon, MsgIcon::Information);

        // Selecting a row copies its name and formula into the detail boxes; calculate works from
        // those.
        choose(list, "阿莫西林");
        QCOMPARE(window.findChild<QLineEdit*>("编辑框_名称")->text(), QString("阿莫西林"));
        QCOMPARE(window.findChild<QLineEdit*>("编辑框_公式")->text(), QString("体重*10"));
        weightRadio->setChecked(true);
        window.calculate();
        QCOMPARE(dialogs.lastMessage().text, QString("体重不能为空，请重新输入！"));
        QCOMPARE(dialogs.lastMessage().caption, QString("错误"));
        // Formula 体重*10 with weight 15 gives 150, shown with the drug's unit, mg.
        weight->setText("15");
        window.calculate();
        QCOMPARE(dose->text(), QString("150mg"));

        const struct {
            const char* age;
            const char* unit;
            const char* weight;
            const char* dose;
        } ages[] = {{"3", "岁", "14", "140mg"}, {"8", "月", "5.75", "57.5mg"}, {"6", "月", "5.7", "57mg"}};
        ageRadio->setChecked(true);
        for (const auto& c : ages) {
            age->setText(QString::fromUtf8(c.age));
            unit->setCurrentText(QString::fromUtf8(c.unit));
            window.calculate();
            QCOMPARE(weight->text(), QString::fromUtf8(c.weight));
            QCOMPARE(dose->text(), QString::fromUtf8(c.dose));
        }
        age->clear();
        window.calculate();
        QCOMPARE(dialogs.lastMessage().text, QString("年龄不能为空，请重新输入！"));

        // Only the first two factors count; a formula of one factor gives a message, not a dose.
        weightRadio->setChecked(true);
        weight->setText("10");
        // Formula 体重*5*2 with weight 10 gives 50mg, not 100mg, because the third factor is
        // ignored.
        choose(list, "布洛芬");
        window.calculate();
        QCOMPARE(dose->text(), QString("50mg"));
        const auto shown = dialogs.messages().size();
        // The formula "体重" has one factor, so calculate adds exactly one message and leaves the
        // dose box empty.
        choose(list, "阿奇霉素");
        window.calculate();
        QCOMPARE(dialogs.messages().size(), shown + 1);
        QVERIFY(dose->text().isEmpty());
    }

    void removalNeedsTheDrugNumber()
    {
        ScriptedDialogs dialogs;
        test::TestWorkbench tb;
        ChildDosageWindow window(tb.services());
        auto* list = window.findChild<QTreeWidget*>("超级列表框1");
        QTRY_VERIFY(!window.fillRunning());
        QCoreApplication::processEvents();

        // Removing with no selection and removing the row with an empty drug number each stop at a
        // message, before any number is asked for.
        window.removeSelected();
        QCOMPARE(dialogs.lastMessage().text, QString("您未选中任何一条数据，请确认！"));
        choose(list, "空编号");
        window.removeSelected();
        QCOMPARE(dialogs.lastMessage().text, QString("您选择的数据是空行，请选择有数据的行！"));

        choose(list, "布洛芬");
        // The queued answer goes to the next input dialog. "4" is not the selected drug's number
        // 2, so nothing is removed.
        dialogs.answerInput(QString("4"));
        window.removeSelected();
        QCOMPARE(dialogs.lastMessage().text, QString("您输入的数据库编号与您选中的数据库编号不一致，请确认！"));
        QCOMPARE(list->topLevelItemCount(), 4);
        // Cancelling the input dialog removes nothing.
        dialogs.answerInput(std::nullopt);
        window.removeSelected();
        QCOMPARE(list->topLevelItemCount(), 4);
        // The typed number cannot be read as an integer, yet the result is the same mismatch
        // message and no row is lost.
        dialogs.answerInput(QString("99999999999999999999"));   // far beyond any integer type
        window.removeSelected();
        QCOMPARE(dialogs.lastMessage().text, QString("您输入的数据库编号与您选中的数据库编号不一致，请确认！"));
        QCOMPARE(list->topLevelItemCount(), 4);

        // The matching number removes the row from the list, after the dialog asks with the
        // checked caption, prompt and initial text.
        dialogs.answerInput(QString("2"));
        window.removeSelected();
        QCOMPARE(dialogs.inputs().back().caption, QString("确认删除？"));
        QCOMPARE(dialogs.inputs().back().prompt, QString("请输入欲删除数据的数据库编号！"));
        QCOMPARE(dialogs.inputs().back().initialText, QString("数据库编号"));
        QCOMPARE(listed(list, 1), (QStringList{"阿莫西林", "阿奇霉素", "空编号"}));
        // The table itself keeps the drug.
        QCOMPARE(ChildDrugTable::load(runPath("mydata/etyy.edb"))->size(), 5u);
    }

    // Closing hands back to the main window; the controls carry their words and form names.
    void closingShowsTheMainWindowAndControlsAreNamed()
    {
        // The workbench outlives the window in the inner scope, so its count of main-window
        // showings can be read after the window is destroyed.
        test::TestWorkbench tb;
        {
            ChildDosageWindow window(tb.services());
            QTRY_VERIFY(!window.fillRunning());
            const struct {
                const char* form;
                const char* words;
            } named[] = {{"编辑框1", "请输项目"},         {"超级列表框1", "药品列表"}, {"年龄_单选框", "年龄"},
                         {"编辑框_年龄", "年龄"},         {"组合框1", "年龄单位"},     {"体重_单选框", "体重"},
                         {"编辑框_体重", "体重"},         {"编辑框_名称", "药物名称"}, {"编辑框_公式", "计算公式"},
                         {"编辑框_用量", "应该用量"},     {"按钮_计算", "计算"},       {"按钮_删除选中药品", "删除选中药品"},
                         {"按钮_同步网络数据", "同步网络数据"}};
            // Each control's accessible name carries its words and its accessible description
            // carries its form name.
            for (const auto& n : named) {
                auto* control = window.findChild<QWidget*>(QString::fromUtf8(n.form));
                QVERIFY2(control, n.form);
                QCOMPARE(control->accessibleName(), QString::fromUtf8(n.words));
                QCOMPARE(control->accessibleDescription(), QString::fromUtf8(n.form));
            }
            QCOMPARE(window.findChild<QComboBox*>("组合框1")->currentText(), QString("岁"));
            QCOMPARE(window.windowTitle(), QString("儿童药量计算"));
            QVERIFY(labelsNotSpeakingTheirText(&window).isEmpty());
            // While the dosage window exists the main window has not been shown; destroying it
            // shows the main window once.
            QCOMPARE(tb.windows.mainWindowShown, 0);
        }
        QCOMPARE(tb.windows.mainWindowShown, 1);
    }

    void amountWindowConvertsAndCopies()
    {
        AmountCapitalsWindow window;
        auto* amount = window.findChild<QLineEdit*>("金额_编辑框");
        auto* capitals = window.findChild<QLineEdit*>("大写_编辑框");
        QCOMPARE(amount->accessibleName(), QString("金额"));
        QCOMPARE(capitals->accessibleDescription(), QString("大写_编辑框"));
        QCOMPARE(window.windowTitle(), QString("数值转换到金额"));
        // Copying while the capitals box is still empty leaves the clipboard as it was.
        QApplication::clipboard()->setText("kept");
        window.copy();
        QCOMPARE(QApplication::clipboard()->text(), QString("kept"));

        // A leading space and a trailing 元 are tolerated by the conversion.
        amount->setText(" 1234.56元");
        QTest::mouseClick(window.findChild<QPushButton*>("按钮_转换"), Qt::LeftButton);
        QCOMPARE(capitals->text(), QString("壹仟贰佰叁拾肆元伍角陆分"));
        QTest::mouseClick(window.findChild<QPushButton*>("按钮_复制"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QString("壹仟贰佰叁拾肆元伍角陆分"));
    }
};

QTEST_MAIN(CalculatorWindowsTest)
#include "CalculatorWindowsTest.moc"
