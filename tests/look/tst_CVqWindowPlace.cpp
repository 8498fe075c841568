// Where a tool window opens: beside the main window on whichever side has room, made
// smaller to fit where it must, always wholly on the screen; and a window brought back
// onto the screen.
#include "gui/look/CVqWindowPlace.h"
#include <QtTest>

namespace {
const QRect SCREEN(0, 0, 1920, 1040);  // a desktop less its panel
// TOOL is the size a tool window asks for; LEAST is the smallest it may be shrunk to and still
// count as placed beside the main window.
const QSize TOOL(1000, 560);
const QSize LEAST(600, 320);
}  // namespace

class tst_CVqWindowPlace : public QObject
{
    Q_OBJECT
private slots:
    void beside_data();
    void beside();
    void inside_data();
    void inside();
};

void tst_CVqWindowPlace::beside_data()
{
    QTest::addColumn<QRect>("main");
    QTest::addColumn<QRect>("expected");
    // Each expected rectangle leaves an 8-pixel gap from the main window: here 100 + 700 + 8 =
    // 808, and 808 + 1000 = 1808 still fits within 1920.
    QTest::newRow("room to the right") << QRect(100, 80, 700, 420) << QRect(808, 80, 1000, 560);
    // Main ends at 1100, so x is 1108 and the width shrinks to 1920 − 1108 = 812, which is still
    // at least LEAST's 600.
    QTest::newRow("made narrower to stay to the right") << QRect(100, 80, 1000, 420) << QRect(1108, 80, 812, 560);
    QTest::newRow("to the left") << QRect(1200, 80, 700, 420) << QRect(192, 80, 1000, 560);
    QTest::newRow("below, the main window filling the width") << QRect(0, 0, 1920, 420) << QRect(0, 428, 1000, 560);
    // Below starts at 600 + 8 = 608, leaving 1040 − 608 = 432 of height, which is above LEAST's
    // 320.
    QTest::newRow("below, made lower") << QRect(0, 0, 1920, 600) << QRect(0, 608, 1000, 432);
    QTest::newRow("above") << QRect(0, 600, 1920, 420) << QRect(0, 32, 1000, 560);
    // Level with the main window's top, the tool would end at 1260, so it is raised to 1040 − 560
    // = 480.
    QTest::newRow("kept on the screen near its bottom") << QRect(100, 700, 700, 300) << QRect(808, 480, 1000, 560);
    QTest::newRow("no room anywhere: at the right edge, over it") << QRect(0, 0, 1920, 1040) << QRect(920, 0, 1000, 560);
}

void tst_CVqWindowPlace::beside()
{
    QFETCH(QRect, main);
    QFETCH(QRect, expected);
    const QRect place = CVqWindowPlace::Beside(main, TOOL, LEAST, SCREEN);
    QCOMPARE(place, expected);
    QVERIFY(SCREEN.contains(place));
    // Only the last row fails this test, because there the main window covers the whole screen.
    if (expected.size().width() >= LEAST.width() && main.size() != SCREEN.size())
        QVERIFY(!place.intersects(main));
}

void tst_CVqWindowPlace::inside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("already inside") << QRect(10, 10, 300, 200) << QRect(10, 10, 300, 200);
    // Shifted left until its right edge meets the screen's: 1920 − 300 = 1620.
    QTest::newRow("off the right edge") << QRect(1800, 10, 300, 200) << QRect(1620, 10, 300, 200);
    QTest::newRow("on a screen that is gone, left of this one") << QRect(-1500, -50, 300, 200) << QRect(0, 0, 300, 200);
    QTest::newRow("larger than the screen") << QRect(-10, 20, 2500, 1400) << QRect(0, 0, 1920, 1040);
}

void tst_CVqWindowPlace::inside()
{
    QFETCH(QRect, frame);
    QFETCH(QRect, expected);
    QCOMPARE(CVqWindowPlace::Inside(frame, SCREEN), expected);
}

QTEST_MAIN(tst_CVqWindowPlace)
#include "tst_CVqWindowPlace.moc"
