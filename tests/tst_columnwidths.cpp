// The result grid's column widths without a widget: fitted to what is shown,
// grown as wider values come, within the least width and the cap, never
// shrunk, and left alone once the user set them.
#include "control/columnwidths.h"

#include <QTest>

#include <vector>

namespace {
constexpr ColumnWidths::Limits kLimits{60, 240};
constexpr int kKeep = ColumnWidths::kKeep;
} // namespace

class TestColumnWidths : public QObject
{
    Q_OBJECT

private slots:
    void firstFitWithinLimits();
    void growsNeverShrinks();
    void capHolds();
    void userWidthStays();
    void shrunkCapKeepsWiderFit();
    void fewerEntriesLeaveTheRest();
    void resetStartsAfresh();
};

void TestColumnWidths::firstFitWithinLimits()
{
    ColumnWidths widths;
    widths.reset(3);
    // Narrow values still get the least width; a wide one the cap.
    QCOMPARE(widths.grow({10, 100, 900}, kLimits), (std::vector<int>{60, 100, 240}));
    QCOMPARE(widths.fittedWidth(1), 100);
}

void TestColumnWidths::growsNeverShrinks()
{
    ColumnWidths widths;
    widths.reset(2);
    widths.grow({80, 80}, kLimits);
    // Later rows: one column's values are wider ("125000.00"), the other's
    // narrower; only the first changes.
    QCOMPARE(widths.grow({130, 20}, kLimits), (std::vector<int>{130, kKeep}));
    QCOMPARE(widths.fittedWidth(1), 80);
    // The same values again change nothing.
    QCOMPARE(widths.grow({130, 20}, kLimits), (std::vector<int>{kKeep, kKeep}));
}

void TestColumnWidths::capHolds()
{
    ColumnWidths widths;
    widths.reset(1);
    widths.grow({200}, kLimits);
    QCOMPARE(widths.grow({5000}, kLimits), std::vector<int>{240});
    QCOMPARE(widths.grow({6000}, kLimits), std::vector<int>{kKeep});
    // A cap below the least width is the least width.
    ColumnWidths narrow;
    narrow.reset(1);
    QCOMPARE(narrow.grow({500}, {60, 30}), std::vector<int>{60});
}

void TestColumnWidths::userWidthStays()
{
    ColumnWidths widths;
    widths.reset(2);
    widths.grow({80, 80}, kLimits);
    widths.setByUser(0);
    QVERIFY(widths.isSetByUser(0));
    QVERIFY(!widths.isSetByUser(1));
    QCOMPARE(widths.grow({200, 200}, kLimits), (std::vector<int>{kKeep, 200}));
    // A column out of range is nobody's.
    widths.setByUser(7);
    QVERIFY(!widths.isSetByUser(7));
}

void TestColumnWidths::shrunkCapKeepsWiderFit()
{
    ColumnWidths widths;
    widths.reset(1);
    widths.grow({400}, {60, 500});
    // The view got narrower and so did the cap: the column keeps its width.
    QCOMPARE(widths.grow({450}, kLimits), std::vector<int>{kKeep});
    QCOMPARE(widths.fittedWidth(0), 400);
}

void TestColumnWidths::fewerEntriesLeaveTheRest()
{
    ColumnWidths widths;
    widths.reset(3);
    QCOMPARE(widths.grow({100}, kLimits), (std::vector<int>{100, kKeep, kKeep}));
    QCOMPARE(widths.fittedWidth(2), 0);
}

void TestColumnWidths::resetStartsAfresh()
{
    ColumnWidths widths;
    widths.reset(2);
    widths.grow({200, 200}, kLimits);
    widths.setByUser(1);
    widths.reset(2);
    QVERIFY(!widths.isSetByUser(1));
    // A new result's narrower values give narrower columns.
    QCOMPARE(widths.grow({70, 70}, kLimits), (std::vector<int>{70, 70}));
    QCOMPARE(widths.columnCount(), std::size_t(2));
}

QTEST_GUILESS_MAIN(TestColumnWidths)
#include "tst_columnwidths.moc"
