// Fitting the restored window into the screen's available area.
#include "settings/windowplacement.h"

#include <QTest>

#include <climits>

// Checks fittedToScreen, which places a stored window rectangle into a screen's available area.
// fitted_data lists each case as the stored left, top, width and height, the available area and
// the expected rectangle, and fitted runs every row. The rows cover moving a window in from either
// side, shrinking one larger than the area, growing a zero width and leaving the window alone when
// the available area is empty.
class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void fitted_data();
    void fitted();
};

void TestWindowPlacement::fitted_data()
{
    // The window is four plain ints, so the function gets extreme values such as INT_MAX before
    // any QRect is built from them.
    QTest::addColumn<QList<int>>("window"); // left, top, width, height
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");
    const QRect screen(0, 0, 1920, 1040);
    QTest::newRow("inside stays") << QList<int>{191, 119, 544, 375} << screen
                                  << QRect(191, 119, 544, 375);
    QTest::newRow("width of INT_MAX (regression: a 16,777,215-pixel window)")
        << QList<int>{191, 119, INT_MAX, 375} << screen << QRect(0, 119, 1920, 375);
    QTest::newRow("left far past the right edge")
        << QList<int>{5000, 119, 544, 375} << screen << QRect(1376, 119, 544, 375);
    QTest::newRow("negative left and top")
        << QList<int>{-300, -50, 544, 375} << screen << QRect(0, 0, 544, 375);
    QTest::newRow("INT_MIN and INT_MAX corners")
        << QList<int>{INT_MIN, INT_MAX, 544, 375} << screen << QRect(0, 665, 544, 375);
    QTest::newRow("scale factor 2 on a 1366 x 768 panel, stored from a larger screen")
        << QList<int>{900, 500, 544, 375} << QRect(0, 0, 683, 360) << QRect(139, 0, 544, 360);
    QTest::newRow("second screen to the left, below a top panel")
        << QList<int>{-2000, 0, 544, 375} << QRect(-1280, 28, 1280, 996)
        << QRect(-1280, 28, 544, 375);
    QTest::newRow("zero width grows to one pixel")
        << QList<int>{10, 10, 0, 375} << screen << QRect(10, 10, 1, 375);
    QTest::newRow("no screen known leaves it")
        << QList<int>{5000, 119, 544, 375} << QRect() << QRect(5000, 119, 544, 375);
    // With no area to fit into, the right edge stops at INT_MAX, and the bottom is 119 + 375 - 1 =
    // 493.
    QTest::newRow("no screen known, right edge would overflow")
        << QList<int>{191, 119, INT_MAX, 375} << QRect()
        << QRect(QPoint(191, 119), QPoint(INT_MAX, 493));
}

void TestWindowPlacement::fitted()
{
    QFETCH(QList<int>, window);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    const QRect result = fittedToScreen(window[0], window[1], window[2], window[3], available);
    // On a mismatch, the message shows the rectangle that was returned.
    QVERIFY2(result == expected, qPrintable(QStringLiteral("got %1,%2 %3x%4")
                                                .arg(result.x())
                                                .arg(result.y())
                                                .arg(result.width())
                                                .arg(result.height())));
}

QTEST_GUILESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
