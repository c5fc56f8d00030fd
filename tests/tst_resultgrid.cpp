// The data grid on the offscreen platform over real SQLite results: the whole
// result's row count at once, the last row reached at once, cell texts and
// tooltips, NULL against empty text, alignment and row numbers, the cell
// viewer, copying cells, and column widths that grow as wider values come.
#include "app/cellviewer.h"
#include "app/columnfitter.h"
#include "app/resultmodel.h"
#include "app/tablepage.h"
#include "control/connectionlease.h"
#include "control/gridloader.h"
#include "testdataset.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

// init and cleanup give every test a new folder, model and page, so widths and user sizes never
// carry over between tests.
class TestResultGrid : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowCountIsRecordCountAtOnce();
    void cellTexts_data();
    void cellTexts();
    void nullDiffersFromEmptyText();
    void alignmentAndRowNumbers_data();
    void alignmentAndRowNumbers();
    void cellViewer_data();
    void cellViewer();
    void copyAsTabSeparatedText();
    void columnsGrowToValuesInView();
    void columnsGrowAsRowsArrive();

private:
    // Opens `statement` on the test's SQLite file (made by `script`) and shows
    // it in the grid; waits for the grid to read `waitRows` rows.
    void show(const std::string &script, const char *statement, std::int64_t waitRows);
    // A loader of the dataset's result, keeping its rows in the test's folder.
    std::shared_ptr<GridLoader>
    rowsOfResult(std::function<void()> interrupt,
                 std::shared_ptr<ConnectionLease> lease = std::make_shared<ConnectionLease>());

    // Made anew in init, so each test's SQLite file and loader rows sit in a folder of their own.
    std::unique_ptr<QTemporaryDir> m_dir;
    TestDataset m_dataset;
    std::unique_ptr<TablePage> m_page;
    std::unique_ptr<ResultModel> m_model;
};

void TestResultGrid::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_model = std::make_unique<ResultModel>();
    m_page = std::make_unique<TablePage>();
    m_page->setModel(m_model.get());
    // A fixed size keeps the number of rows in view the same on every run.
    m_page->resize(600, 400);
    m_page->show();
    // Keys reach the grid only in the active window.
    QApplication::setActiveWindow(m_page.get());
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
}

void TestResultGrid::cleanup()
{
    // The page goes first because it was handed a raw pointer to the model.
    m_page.reset();
    m_model.reset(); // its reader's cursor before the dataset's connection
    m_dataset.close();
    // The folder goes last, once the loader that kept rows in it has gone with the model.
    m_dir.reset();
}

void TestResultGrid::show(const std::string &script, const char *statement, std::int64_t waitRows)
{
    const QString file = m_dir->filePath("grid.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, script));
    m_dataset.setDatabase(file.toStdString());
    m_dataset.setStatement(statement);
    m_dataset.open();
    // Counted before takeResult hands the result to the loader, so the model knows every row from
    // the start.
    const std::int64_t records = m_dataset.recordCount();
    // Lets the loader stop the dataset's running statement; the lambda uses this, so it must not
    // outlive the test object.
    m_model->setResult(rowsOfResult([this] { m_dataset.interrupt(); }), records);
    // Waits until at least waitRows rows are read; more may already be.
    QTRY_VERIFY2_WITH_TIMEOUT(m_model->rowsRead() >= waitRows, "the grid did not read its rows",
                              30000);
}

std::shared_ptr<GridLoader> TestResultGrid::rowsOfResult(std::function<void()> interrupt,
                                                         std::shared_ptr<ConnectionLease> lease)
{
    // The default lease is a new one that only the loader holds, so the loader is never paused.
    return std::make_shared<GridLoader>(m_dataset.takeResult(), m_dir->path().toStdString(),
                                        std::move(lease), std::move(interrupt));
}

void TestResultGrid::rowCountIsRecordCountAtOnce()
{
    const QString file = m_dir->filePath("grid.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE t(x)"));
    m_dataset.setDatabase(file.toStdString());
    // The rows come from a recursive query alone; the table exists only so that the file is a
    // database.
    m_dataset.setStatement("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 1000000) SELECT i, 'name ' || i AS name FROM n");
    m_dataset.open();
    const std::int64_t records = m_dataset.recordCount();
    m_model->setResult(rowsOfResult({}), records);
    // A million rows before any has been read, because the count came from recordCount.
    QCOMPARE(m_model->rowCount(), 1000000);

    // Ctrl+End goes to the last row at once; its cells appear once read.
    QTableView *grid = m_page->grid();
    grid->setFocus();
    grid->setCurrentIndex(m_model->index(0, 0));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    // Row 999999 counted from 0 is the millionth row.
    QCOMPARE(grid->currentIndex().row(), 999999);
    // Ctrl+End also moves to the last column, so the current cell is the name column of the last
    // row.
    QTRY_VERIFY2_WITH_TIMEOUT(grid->currentIndex().data().toString() == "name 1000000",
                              "the last row was not shown", 30000);
    QCOMPARE(m_model->index(999999, 0).data().toString(), "1000000");
    QCOMPARE(m_model->index(0, 1).data().toString(), "name 1");
    QTRY_VERIFY2(m_model->isComplete(), "the reader did not finish");
}

void TestResultGrid::cellTexts_data()
{
    QTest::addColumn<QByteArray>("column");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("toolTip");

    // The doubled quote is SQL's escape, so the stored value is it's.
    QTest::newRow("text") << QByteArray("TEXT") << QByteArray("'it''s'") << "it's"
                          << "it's";
    // Only the first line is shown, followed by " …"; the tooltip keeps both lines.
    QTest::newRow("memo of two lines")
        << QByteArray("CLOB") << QByteArray("'first line' || char(10) || 'second'")
        << "first line …"
        << "first line\nsecond";
    // 300 characters: 200 are shown with " …", and the tooltip breaks them into three lines of
    // 100.
    QTest::newRow("long text") << QByteArray("TEXT") << QByteArray("printf('%.300c', 'a')")
                               << QString(200, 'a') + " …"
                               << QString(100, 'a') + "\n" + QString(100, 'a') + "\n" +
                                      QString(100, 'a');
    // A 100 KB value once made a tooltip taller than the screen.
    QTest::newRow("100 KB of text")
        << QByteArray("TEXT") << QByteArray("printf('%.102400c', 'b')") << QString(200, 'b') + " …"
        << QStringList(8, QString(100, 'b')).join('\n') + " …";
    // Twenty "line" each followed by CR LF; each CR LF counts as one line break, and the tooltip
    // stops after 8 lines.
    QTest::newRow("many short lines")
        << QByteArray("CLOB")
        << QByteArray("replace(printf('%.20c', 'x'), 'x', 'line' || char(13) || char(10))")
        << "line …" << QStringList(8, "line").join('\n') + " …";
    // Shown as stored, but the tooltip escapes the markup and wraps it in a pre-whitespace
    // paragraph so that rich text shows it literally.
    QTest::newRow("text that looks like HTML")
        << QByteArray("TEXT") << QByteArray("'<b>bold</b> & more'") << "<b>bold</b> & more"
        << "<p style=\"white-space:pre\">&lt;b&gt;bold&lt;/b&gt; &amp; more</p>";
    // The tooltip dump gives the offset, sixteen columns of hex padded to full width, then the
    // bytes as characters with dots for those not printable.
    QTest::newRow("PNG header")
        << QByteArray("BLOB") << QByteArray("x'89504E470D0A1A0A0000000D'")
        << "12 bytes: 89 50 4E 47 …"
        << "<p>12 bytes</p><pre>00000000  89 50 4E 47 0D 0A 1A 0A 00 00 00 0D"
           "              .PNG........</pre>";
    // The count reads "1 byte", not "1 bytes".
    QTest::newRow("one byte") << QByteArray("BLOB") << QByteArray("x'00'") << "1 byte: 00"
                              << "<p>1 byte</p><pre>00000000  00"
                                 "                                               .</pre>";
    // Zero bytes show only the count, with no dump.
    QTest::newRow("no bytes") << QByteArray("BLOB") << QByteArray("x''") << "0 bytes"
                              << "<p>0 bytes</p>";
    // The character column of the dump is escaped too, or the tooltip would read it as markup.
    QTest::newRow("bytes that HTML would read")
        << QByteArray("BLOB") << QByteArray("CAST('<b>&' AS BLOB)") << "4 bytes: 3C 62 3E 26"
        << "<p>4 bytes</p><pre>00000000  3C 62 3E 26"
           "                                      &lt;b&gt;&amp;</pre>";
    // 200 bytes: the dump stops after eight rows, 128 bytes, and ends with "…".
    QTest::newRow("long bytes") << QByteArray("BLOB") << QByteArray("zeroblob(200)")
                                << "200 bytes: 00 00 00 00 …"
                                << "<p>200 bytes</p><pre>" +
                                       QStringList{"00000000", "00000010", "00000020", "00000030",
                                                   "00000040", "00000050", "00000060", "00000070"}
                                           .replaceInStrings(
                                               QRegularExpression("$"),
                                               "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  "
                                               "................")
                                           .join('\n') +
                                       "\n…</pre>";
    // A NULL is shown as NULL and has no tooltip.
    QTest::newRow("null memo") << QByteArray("CLOB") << QByteArray("NULL") << "NULL"
                               << "";
}

void TestResultGrid::cellTexts()
{
    QFETCH(QByteArray, column);
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    QFETCH(QString, toolTip);
    show("CREATE TABLE t(v " + column.toStdString() + "); INSERT INTO t VALUES (" +
             value.toStdString() + ")",
         "SELECT v FROM t", 1);
    const QModelIndex cell = m_model->index(0, 0);
    QCOMPARE(cell.data().toString(), shown);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), toolTip);
}

void TestResultGrid::nullDiffersFromEmptyText()
{
    // A NULL, an empty string and the text "NULL", in that order.
    show("CREATE TABLE t(id INTEGER, s TEXT); INSERT INTO t VALUES (1, NULL), (2, ''), "
         "(3, 'NULL')",
         "SELECT id, s FROM t ORDER BY id", 3);
    const QModelIndex null = m_model->index(0, 1), empty = m_model->index(1, 1),
                      word = m_model->index(2, 1);
    QCOMPARE(null.data().toString(), "NULL");
    QCOMPARE(empty.data().toString(), "");
    QVERIFY2(null.data(Qt::FontRole).value<QFont>().italic(), "NULL is not set apart");
    QVERIFY2(null.data(Qt::ForegroundRole).canConvert<QColor>(), "NULL has no colour");
    // The text "NULL" reads as text, not as a NULL.
    for (const QModelIndex &text : {empty, word}) {
        // An invalid variant means the model sets no font or colour, so these read as plain text.
        QVERIFY2(!text.data(Qt::FontRole).isValid(), qPrintable(text.data().toString()));
        QVERIFY2(!text.data(Qt::ForegroundRole).isValid(), qPrintable(text.data().toString()));
    }

    // Copying gives NULL as no text, as it always did.
    QTableView *grid = m_page->grid();
    grid->setFocus();
    grid->selectionModel()->select(QItemSelection(m_model->index(0, 1), m_model->index(2, 1)),
                                   QItemSelectionModel::Select);
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // Each row ends in a newline: NULL and the empty string both copy as nothing, the text "NULL"
    // as itself.
    QCOMPARE(QApplication::clipboard()->text(), "\n\nNULL\n");
    QCOMPARE(null.data(ResultModel::FullValueRole).toString(), "");
}

void TestResultGrid::alignmentAndRowNumbers_data()
{
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<bool>("right");
    QTest::newRow("integer column") << QByteArray("i") << true;
    QTest::newRow("real column") << QByteArray("r") << true;
    QTest::newRow("decimal column") << QByteArray("d") << true;
    // The expression has no declared type in SQLite, yet its numbers must still be right-aligned.
    QTest::newRow("number without a declared type") << QByteArray("i * 2") << true;
    // Digits stored as TEXT stay left-aligned, so alignment does not come from how a value looks.
    QTest::newRow("text of digits") << QByteArray("s") << false;
    QTest::newRow("bytes") << QByteArray("b") << false;
}

void TestResultGrid::alignmentAndRowNumbers()
{
    QFETCH(QByteArray, expression);
    QFETCH(bool, right);
    show("CREATE TABLE t(i INTEGER, r REAL, d DECIMAL(10,2), s TEXT, b BLOB);"
         "INSERT INTO t VALUES (7, 2.5, 3.25, '42', x'01'), (8, 1, 1, '1', x'02')",
         ("SELECT " + expression + " FROM t").constData(), 2);
    const int alignment = m_model->index(1, 0).data(Qt::TextAlignmentRole).toInt();
    QCOMPARE(bool(alignment & Qt::AlignRight), right);

    QHeaderView *rows = m_page->grid()->verticalHeader();
    QVERIFY2(rows->isVisible(), "the row numbers are hidden");
    // Row numbers start at 1 while model rows start at 0.
    QCOMPARE(m_model->headerData(0, Qt::Vertical).toString(), "1");
    QCOMPARE(m_model->headerData(1, Qt::Vertical).toString(), "2");
}

void TestResultGrid::cellViewer_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("byEnter"); // else by double-click
    QTest::addColumn<QString>("viewed");

    QTest::newRow("memo by Enter") << 0 << true << "first line\nsecond\tand a tab";
    // 18 bytes make two dump lines; the second is padded to the width of the first, and 41 42 show
    // as AB.
    QTest::newRow("bytes by double-click")
        << 1 << false
        << "00000000  00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F  ................\n"
           "00000010  41 42                                            AB";
}

void TestResultGrid::cellViewer()
{
    QFETCH(int, column);
    QFETCH(bool, byEnter);
    QFETCH(QString, viewed);
    show("CREATE TABLE t(m CLOB, b BLOB); INSERT INTO t VALUES ('first line' || char(10) || "
         "'second' || char(9) || 'and a tab', x'000102030405060708090A0B0C0D0E0F4142')",
         "SELECT m, b FROM t", 1);
    QTableView *grid = m_page->grid();
    const QModelIndex cell = m_model->index(0, column);
    grid->setCurrentIndex(cell);
    grid->setFocus();
    if (byEnter) {
        QTest::keyClick(grid, Qt::Key_Return);
    } else {
        const QPoint centre = grid->visualRect(cell).center();
        // The view opens a cell only on a second click on the same cell.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
    }
    CellViewer *viewer = m_page->cellViewer();
    QVERIFY2(viewer && viewer->isVisible(), "the cell viewer did not open");
    QCOMPARE(viewer->text(), viewed);
    // The viewer's text area is found as its only QPlainTextEdit child.
    QVERIFY2(viewer->findChild<QPlainTextEdit *>()->isReadOnly(), "the viewer can edit");

    QApplication::clipboard()->clear();
    QPushButton *copy = nullptr;
    // The button is found by its label, so renaming "Copy" breaks this test.
    for (QPushButton *button : viewer->findChildren<QPushButton *>())
        if (button->text() == "Copy")
            copy = button;
    QVERIFY2(copy, "the viewer has no Copy button");
    copy->click();
    // The clipboard gets the viewer's full text, not the grid's shortened one.
    QCOMPARE(QApplication::clipboard()->text(), viewed);
}

void TestResultGrid::copyAsTabSeparatedText()
{
    show("CREATE TABLE t(id INTEGER, name TEXT, b BLOB);"
         "INSERT INTO t VALUES (1, 'plain', x'CAFE'), (2, 'say \"hi\"', NULL),"
         "(3, 'two' || char(10) || 'lines', x'00')",
         "SELECT id, name, b FROM t ORDER BY id", 3);
    QTableView *grid = m_page->grid();
    grid->setFocus();
    grid->selectionModel()->select(QItemSelection(m_model->index(0, 0), m_model->index(2, 2)),
                                   QItemSelectionModel::Select);
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // Tabs between cells and a newline after each row; bytes copy as spaced hex, a NULL as
    // nothing, and a value holding a quote or newline is quoted, with its quotes doubled.
    QCOMPARE(QApplication::clipboard()->text(), "1\tplain\tCA FE\n"
                                                "2\t\"say \"\"hi\"\"\"\t\n"
                                                "3\t\"two\nlines\"\t00\n");

    // A selection with holes keeps its cells in their places.
    grid->clearSelection();
    grid->selectionModel()->select(m_model->index(0, 0), QItemSelectionModel::Select);
    grid->selectionModel()->select(m_model->index(2, 1), QItemSelectionModel::Select);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    // The two cells span rows 0 to 2 and columns 0 to 1; every cell not selected copies as
    // nothing, so each row still has two fields.
    QCOMPARE(QApplication::clipboard()->text(), "1\t\n\t\n\t\"two\nlines\"\n");
}

namespace {

// The width a cell needs to show its whole text, as the grid measures it.
int neededWidth(QTableView *grid, const QModelIndex &cell)
{
    // A visible grid line takes one pixel more in each column.
    return grid->sizeHintForIndex(cell).width() + (grid->showGrid() ? 1 : 0);
}

} // namespace

// Regression: the widths came from the first rows alone, so a later, wider
// value showed cut short ("125000…").
void TestResultGrid::columnsGrowToValuesInView()
{
    // Short values first, wider ones further down: `v` a little wider, `w`
    // wider than any cap, `u` for a column the user sizes.
    show("CREATE TABLE t(x)",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
         "SELECT i, CASE WHEN i < 4000 THEN 'x' ELSE 'a wider value ' || (i * 25) END AS v, "
         "CASE WHEN i < 4000 THEN 'y' ELSE replace(hex(zeroblob(200)), '00', 'wide ') END AS w, "
         "CASE WHEN i < 4000 THEN 'z' ELSE 'what the user cut ' || i END AS u FROM n",
         5000);
    // Every row is read before any width is checked, so growing depends only on what is in view.
    QTRY_VERIFY2(m_model->isComplete(), "the reader did not finish");
    ResultGrid *grid = m_page->grid();
    ColumnFitter *fitter = grid->columnFitter();
    const ColumnWidths::Limits limits = fitter->limits();
    // The first rows hold single letters, so the column starts at its minimum.
    QTRY_COMPARE(grid->columnWidth(1), limits.minimum);
    const int fittedFirst = grid->columnWidth(1);
    // Without this the growing checked below would prove nothing.
    QVERIFY2(neededWidth(grid, m_model->index(4500, 1)) > fittedFirst,
             "the wider value is not wider than the first ones");

    // The user narrows `u` by dragging the header's edge.
    QHeaderView *header = grid->horizontalHeader();
    // A header resize counts as a user's width, which the fitter then leaves alone.
    header->resizeSection(3, 30);
    QVERIFY(fitter->isSetByUser(3));
    QVERIFY(!fitter->isSetByUser(1));

    // Puts rows 4500 and on in view; v there is, e.g., "a wider value 112500".
    grid->scrollTo(m_model->index(4500, 0), QAbstractItemView::PositionAtTop);
    const QModelIndex wider = m_model->index(4500, 1);
    QTRY_VERIFY2(grid->columnWidth(1) >= neededWidth(grid, wider),
                 qPrintable(QStringLiteral("%1 is %2 wide, needs %3")
                                .arg(wider.data().toString())
                                .arg(grid->columnWidth(1))
                                .arg(neededWidth(grid, wider))));
    // Row 4500's w is 200 times "wide ", 1000 characters, so it stops at the cap.
    QCOMPARE(grid->columnWidth(2), limits.maximum);
    QCOMPARE(grid->columnWidth(3), 30);

    // Back at the top, nothing shrinks.
    const int grown = grid->columnWidth(1);
    grid->scrollToTop();
    // Gives the fitter time to act; widths must still not drop.
    QTest::qWait(50);
    QCOMPARE(grid->columnWidth(1), grown);
    QCOMPARE(grid->columnWidth(2), limits.maximum);

    // A new result starts afresh: narrow again, the user's width forgotten.
    show("CREATE TABLE t(x)", "SELECT 1 AS i, 'x' AS v, 'y' AS w, 'z' AS u", 1);
    QTRY_COMPARE(grid->columnWidth(1), limits.minimum);
    QVERIFY(!fitter->isSetByUser(3));
    QTRY_COMPARE(grid->columnWidth(3), limits.minimum);
}

// The view stands on rows not read yet; as they arrive, their columns grow.
void TestResultGrid::columnsGrowAsRowsArrive()
{
    const QString file = m_dir->filePath("grid.sqlite");
    QVERIFY(testsupport::makeSqliteFile(file, "CREATE TABLE t(x)"));
    m_dataset.setDatabase(file.toStdString());
    // Rows from 999000 on, 1001 of them, carry the wide values.
    m_dataset.setStatement(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
        "SELECT i, CASE WHEN i < 999000 THEN 'v' ELSE 'value ' || i || ' of the last ones' END "
        "AS v FROM n");
    m_dataset.open();
    // Shared by the test and the loader, so that taking it pauses the loader.
    auto lease = std::make_shared<ConnectionLease>();
    const std::int64_t records = m_dataset.recordCount();
    m_model->setResult(rowsOfResult({}, lease), records);
    ResultGrid *grid = m_page->grid();
    const int narrow = grid->columnFitter()->limits().minimum;
    QTRY_COMPARE(grid->columnWidth(1), narrow);
    {
        // Holding the connection pauses the loader between two batches, so
        // the view reaches the last rows before they are read.
        const ConnectionLease::Hold paused = lease->take();
        QVERIFY2(m_model->rowsRead() < 999000, "the rows were read before the view got there");
        grid->setFocus();
        grid->setCurrentIndex(m_model->index(0, 0));
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QTest::qWait(50);
        // The rows in view are not read yet, so the column must not grow from them.
        QCOMPARE(grid->columnWidth(1), narrow);
    }
    // The hold was released at the closing brace, so the loader goes on and reaches these rows.
    const QModelIndex last = m_model->index(999999, 1);
    QTRY_VERIFY2_WITH_TIMEOUT(last.data().toString() == "value 1000000 of the last ones",
                              "the last row was not shown", 30000);
    QTRY_VERIFY2(grid->columnWidth(1) >= neededWidth(grid, last),
                 qPrintable(QStringLiteral("%1 wide, needs %2")
                                .arg(grid->columnWidth(1))
                                .arg(neededWidth(grid, last))));
    // Growing from arriving rows stays within the cap.
    QVERIFY(grid->columnWidth(1) <= grid->columnFitter()->limits().maximum);
    QTRY_VERIFY2(m_model->isComplete(), "the reader did not finish");
}

// A full QApplication, since widgets, the clipboard and key events are needed.
QTEST_MAIN(TestResultGrid)
#include "tst_resultgrid.moc"
