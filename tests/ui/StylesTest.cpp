/*
 * Checks the program's colour styles. applyStyle switches the whole application to a numbered
 * scheme, stylePalette gives each scheme's palette, and currentStyle reports the active one. The
 * test case first records the system's own style name and window colour. Every switch is then
 * compared against those recorded values, and the last step returns to style 0.
 */
#include "ui/Styles.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QtTest>

#include <cmath>

using namespace ostrel;

namespace {

// Relative luminance in 0..1. Each channel is linearised: small values are divided by 12.92, the
// rest are raised to the power 2.4. The channels are then weighted so green counts most and blue
// least, which puts black at 0 and white at 1.
double luminance(const QColor& c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Lighter over darker, with 0.05 added to both, so the argument order does not matter. White on
// black gives 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

class StylesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Read before any style is applied, so the Plain cases can be compared with the look the
        // program started with.
        m_systemStyle = QApplication::style()->name();
        m_systemWindow = QApplication::palette().color(QPalette::Window);
    }

    // Every style reaches windows that are already open and the ones made later; 0 and any
    // unknown number give back the look the program started with.
    void appliesApplicationWide()
    {
        // Created before any switch, so the loop shows that a style change reaches a widget that
        // already exists.
        QPushButton before(QStringLiteral("确定"));
        const QColor blue = stylePalette(VisualStyle::Blue).color(QPalette::Window);
        const QColor green = stylePalette(VisualStyle::Green).color(QPalette::Window);
        const QColor silver = stylePalette(VisualStyle::Silver).color(QPalette::Window);
        // The schemes must differ from each other and from the system colour, or the comparisons
        // below could pass without any switch taking effect.
        QVERIFY(blue != green && green != silver && blue != silver);
        QVERIFY(blue != m_systemWindow && green != m_systemWindow && silver != m_systemWindow);

        const struct {
            int style;
            VisualStyle expected;
            QColor window;
        } cases[] = {
            {1, VisualStyle::Blue, blue},     {2, VisualStyle::Green, green}, {0, VisualStyle::Plain, m_systemWindow},
            {3, VisualStyle::Silver, silver}, {7, VisualStyle::Plain, m_systemWindow}, {-1, VisualStyle::Plain, m_systemWindow},
        };
        for (const auto& c : cases) {
            applyStyle(c.style);
            // Lets the style and palette change events reach the widgets before their colours are
            // read.
            QCoreApplication::processEvents();
            QCOMPARE(currentStyle(), c.expected);
            QCOMPARE(before.palette().color(QPalette::Window), c.window);
            QLineEdit after;
            QCOMPARE(after.palette().color(QPalette::Window), c.window);
            // For Plain the system style itself must come back, not only its window colour.
            if (c.expected == VisualStyle::Plain) QCOMPARE(QApplication::style()->name(), m_systemStyle);
        }
    }

    // Texts stay readable on every coloured scheme (contrast of at least 4.5 : 1).
    void textIsReadable_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("blue") << 1;
        QTest::newRow("green") << 2;
        QTest::newRow("silver") << 3;
    }
    void textIsReadable()
    {
        QFETCH(int, style);
        // The row number is cast straight to the enum, so 1, 2 and 3 must keep meaning Blue, Green
        // and Silver.
        const QPalette p = stylePalette(static_cast<VisualStyle>(style));
        const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
            {QPalette::WindowText, QPalette::Window},   {QPalette::Text, QPalette::Base},
            {QPalette::ButtonText, QPalette::Button},   {QPalette::HighlightedText, QPalette::Highlight},
            {QPalette::ToolTipText, QPalette::ToolTipBase}, {QPalette::Text, QPalette::AlternateBase},
        };
        for (const auto& [fg, bg] : pairs)
            QVERIFY2(contrast(p.color(fg), p.color(bg)) >= 4.5,
                     qPrintable(QStringLiteral("roles %1 on %2").arg(int(fg)).arg(int(bg))));
    }

    // Restores the starting look for anything that runs after this test.
    void cleanupTestCase() { applyStyle(0); }

private:
    QString m_systemStyle;
    QColor m_systemWindow;
};

QTEST_MAIN(StylesTest)
#include "StylesTest.moc"
