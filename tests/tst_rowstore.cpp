// The row store on its own: every kind of cell comes back exactly as it went
// in, before and after the rows move from memory to the file; rows of any
// size, a chunk's and the whole memory's included, are found in any order;
// and readers on other threads read published rows while the writer goes on.
#include "base/rowstore.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

Q_DECLARE_METATYPE(Cell)

namespace {

// Rows of filler that take the store past its memory (a few megabytes) and
// into its file.
constexpr int kFillerRows = 150;
constexpr std::size_t kFillerBytes = 64 << 10;

Cell makeCell(FieldKind kind, bool isNull = false)
{
    Cell cell;
    cell.kind = kind;
    cell.isNull = isNull;
    return cell;
}

Cell textCell(FieldKind kind, std::string_view bytes)
{
    Cell cell = makeCell(kind);
    cell.bytes = bytes;
    return cell;
}

Cell dateCell(FieldKind kind, DateTimeParts when)
{
    Cell cell = makeCell(kind);
    cell.when = when;
    return cell;
}

QString describe(const Cell &cell)
{
    return QStringLiteral("null %1 kind %2 integer %3 unsigned %4 real %5 bytes %6 (%7) when "
                          "%8-%9-%10 %11:%12:%13.%14")
        .arg(cell.isNull)
        .arg(int(cell.kind))
        .arg(qlonglong(cell.integer))
        .arg(qulonglong(cell.unsignedValue))
        .arg(cell.real)
        .arg(QByteArray(cell.bytes.data(), qsizetype(std::min<std::size_t>(cell.bytes.size(), 40)))
                 .toHex(' '))
        .arg(cell.bytes.size())
        .arg(cell.when.year)
        .arg(cell.when.month)
        .arg(cell.when.day)
        .arg(cell.when.hour)
        .arg(cell.when.minute)
        .arg(cell.when.second)
        .arg(cell.when.microsecond);
}

// Equal in everything a reader of the cell's kind looks at: the number its
// kind uses (a real bit for bit), the bytes and the date, whatever the kind.
bool sameCell(const Cell &a, const Cell &b)
{
    if (a.isNull != b.isNull || a.kind != b.kind || a.bytes != b.bytes ||
        std::memcmp(&a.when, &b.when, sizeof a.when) != 0)
        return false;
    switch (a.kind) {
    case FieldKind::Unsigned:
        return a.unsignedValue == b.unsignedValue;
    case FieldKind::Float:
    case FieldKind::Money:
        return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    default:
        return a.integer == b.integer;
    }
}

// Row r's text: its length and letters follow from r, some rows far longer
// than a chunk of memory, one longer than all of it.
std::string textOfRow(int row)
{
    std::size_t length = std::size_t(row) * 7919 % 3000;
    if (row % 500 == 499)
        length = std::size_t(3) << 20;
    if (row == 1234)
        length = std::size_t(9) << 20;
    return std::string(length, char('a' + row % 26));
}

void appendRow(RowStore &store, int row, const std::string &text)
{
    Cell number = makeCell(FieldKind::Integer);
    number.integer = row;
    store.appendCell(number);
    store.appendCell(textCell(FieldKind::Memo, text));
    store.endRow();
}

// Empty when row `row` of `cells` is as appendRow() wrote it with `text`.
QString checkRow(int row, const std::vector<Cell> &cells, const std::string &text)
{
    if (cells.size() != 2)
        return QStringLiteral("row %1 has %2 cells").arg(row).arg(cells.size());
    if (cells[0].integer != row)
        return QStringLiteral("row %1 came back as row %2").arg(row).arg(cells[0].integer);
    if (cells[1].bytes != text)
        return QStringLiteral("row %1's text came back %2 bytes long")
            .arg(row)
            .arg(cells[1].bytes.size());
    return {};
}

} // namespace

class TestRowStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void everyCellComesBack_data();
    void everyCellComesBack();
    void rowsFoundInAnyOrder();
    void readersWhilePublishing();
    void rowsWithoutFields();
    void folderOnlyWhenRowsOutgrowMemory();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestRowStore::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestRowStore::everyCellComesBack_data()
{
    QTest::addColumn<Cell>("cell");
    static const std::string longText(std::size_t(5) << 20, 'x');

    Cell integer = makeCell(FieldKind::Integer);
    integer.integer = std::numeric_limits<std::int64_t>::min();
    QTest::newRow("64-bit minimum") << integer;
    integer.integer = 0;
    QTest::newRow("integer zero") << integer;
    Cell unsignedMax = makeCell(FieldKind::Unsigned);
    unsignedMax.unsignedValue = std::numeric_limits<std::uint64_t>::max();
    QTest::newRow("unsigned maximum") << unsignedMax;
    Cell real = makeCell(FieldKind::Float);
    real.real = -0.0;
    QTest::newRow("negative zero") << real;
    real.real = std::nan("");
    QTest::newRow("not a number") << real;
    real.real = 0.1;
    QTest::newRow("a tenth") << real;
    Cell money = makeCell(FieldKind::Money);
    money.real = -1234.5;
    QTest::newRow("money") << money;
    QTest::newRow("decimal digits") << textCell(FieldKind::Decimal, "-123.4500");
    Cell boolean = makeCell(FieldKind::Boolean);
    boolean.integer = 1;
    QTest::newRow("true") << boolean;
    QTest::newRow("false") << makeCell(FieldKind::Boolean);
    QTest::newRow("date") << dateCell(FieldKind::Date, {2024, 2, 29, 0, 0, 0});
    QTest::newRow("time of 24 hours") << dateCell(FieldKind::Time, {0, 0, 0, 24, 0, 0});
    QTest::newRow("timestamp with microseconds")
        << dateCell(FieldKind::DateTime, {2024, 3, 5, 14, 7, 9, 500001});
    QTest::newRow("midnight and one microsecond")
        << dateCell(FieldKind::Time, {0, 0, 0, 0, 0, 0, 1});
    QTest::newRow("wide parts with microseconds")
        << dateCell(FieldKind::DateTime, {294276, 12, 31, 23, 59, 300, 999999});
    QTest::newRow("date and time before the common era")
        << dateCell(FieldKind::DateTime, {-4713, 11, 24, 23, 59, 58});
    QTest::newRow("parts out of any range")
        << dateCell(FieldKind::DateTime, {std::numeric_limits<int>::min(), -1, 300, -24, 1000,
                                          std::numeric_limits<int>::max()});
    Cell timeWithWords = dateCell(FieldKind::Time, {0, 0, 0, 24, 0, 0});
    timeWithWords.bytes = "24:00:00+02";
    QTest::newRow("time that keeps the server's words") << timeWithWords;
    QTest::newRow("text") << textCell(FieldKind::Text, "Item \"1\" \xE4\xB8\x80");
    QTest::newRow("empty text") << textCell(FieldKind::Text, "");
    QTest::newRow("text with NUL") << textCell(FieldKind::Text, std::string_view("a\0b", 3));
    QTest::newRow("long memo") << textCell(FieldKind::Memo, longText);
    QTest::newRow("binary with NULs")
        << textCell(FieldKind::Binary, std::string_view("\0\x89PNG\r\n\x1a\n\0\xff", 11));
    QTest::newRow("variant") << textCell(FieldKind::Variant, "any");
    QTest::newRow("null text") << makeCell(FieldKind::Text, true);
    QTest::newRow("null integer keeps its kind") << makeCell(FieldKind::Integer, true);
    QTest::newRow("null date keeps its kind") << makeCell(FieldKind::DateTime, true);
    Cell nullWithWords = dateCell(FieldKind::DateTime, {2020, 1, 2, 3, 4, 5});
    nullWithWords.isNull = true;
    nullWithWords.bytes = "iso text";
    QTest::newRow("null that carries a value") << nullWithWords;
}

void TestRowStore::everyCellComesBack()
{
    QFETCH(Cell, cell);
    RowStore store(m_dir->path().toStdString(), 3);
    // The cell between two others, once among the first rows (in memory) and
    // once after the filler (in the file).
    const std::string filler(kFillerBytes, 'f');
    const int later = kFillerRows + 1;
    for (int row = 0; row <= later + 1; ++row) {
        Cell number = makeCell(FieldKind::Integer);
        number.integer = row;
        store.appendCell(number);
        store.appendCell(row == 1 || row == later ? cell : textCell(FieldKind::Memo, filler));
        store.appendCell(textCell(FieldKind::Text, "after"));
        store.endRow();
    }
    store.publish();
    QCOMPARE(store.rowCount(), later + 2);

    RowStore::Reader reader(store);
    std::vector<Cell> cells;
    for (int row : {1, later, 1}) {
        reader.readRow(row, cells);
        QCOMPARE(cells.size(), std::size_t(3));
        QCOMPARE(cells[0].integer, row);
        QVERIFY2(sameCell(cells[1], cell),
                 qPrintable(QStringLiteral("row %1: %2").arg(row).arg(describe(cells[1]))));
        QCOMPARE(cells[2].bytes, std::string_view("after"));
    }
    // The rows after it start where it ends.
    reader.readRow(later + 1, cells);
    QCOMPARE(cells[0].integer, later + 1);
    QCOMPARE(cells[1].bytes, std::string_view(filler));
}

// Rows of every size, some longer than a chunk of memory and one longer than
// all of it, read in order, backwards, and jumping about, by two readers.
void TestRowStore::rowsFoundInAnyOrder()
{
    constexpr int kRows = 3000;
    RowStore store(m_dir->path().toStdString(), 2);
    for (int row = 0; row < kRows; ++row) {
        appendRow(store, row, textOfRow(row));
        if (row % 700 == 0)
            store.publish();
    }
    store.publish();
    QCOMPARE(store.rowCount(), kRows);

    RowStore::Reader forwards(store);
    std::vector<Cell> cells;
    for (int row = 0; row < kRows; ++row) {
        forwards.readRow(row, cells);
        const QString fault = checkRow(row, cells, textOfRow(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    for (int row = kRows - 1; row >= 0; --row) {
        store.readRow(row, cells);
        const QString fault = checkRow(row, cells, textOfRow(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    for (int step = 0; step < kRows; ++step) {
        const int row = step * 997 % kRows;
        forwards.readRow(row, cells);
        const QString fault = checkRow(row, cells, textOfRow(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    // Nothing of the store has a name in its folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// Readers on three threads read whatever is published while the writer
// goes on; each finds every row it reads as written.
void TestRowStore::readersWhilePublishing()
{
    const auto textOf = [](std::int64_t row) {
        return std::string(row % 300, char('a' + row % 26));
    };
    constexpr int kRows = 200000;
    RowStore store(m_dir->path().toStdString(), 2);
    std::atomic<bool> written{false};
    std::vector<QString> faults(3);
    std::vector<std::thread> readers;
    for (int index = 0; index < 3; ++index) {
        readers.emplace_back([&, index] {
            RowStore::Reader reader(store);
            std::vector<Cell> cells;
            std::int64_t next = 0;
            // Reader 0 follows the writer row by row; the others jump to the
            // newest row and to rows before it.
            std::int64_t seen = -1;
            for (bool last = false; !last;) {
                last = written.load();
                const std::int64_t count = store.rowCount();
                // Nothing new: let the writer have the processor.
                if (count == seen && !last) {
                    std::this_thread::yield();
                    continue;
                }
                seen = count;
                for (; index == 0 && next < count; ++next) {
                    reader.readRow(next, cells);
                    if (QString fault = checkRow(int(next), cells, textOf(next)); !fault.isEmpty())
                        return void(faults[index] = fault);
                }
                if (index > 0 && count > 0) {
                    for (std::int64_t row : {count - 1, count / (index + 1), count * 2 / 3}) {
                        reader.readRow(row, cells);
                        if (QString fault = checkRow(int(row), cells, textOf(row));
                            !fault.isEmpty())
                            return void(faults[index] = fault);
                    }
                }
            }
        });
    }
    for (int row = 0; row < kRows; ++row) {
        appendRow(store, row, textOf(row));
        if (row % 1000 == 999)
            store.publish();
    }
    store.publish();
    written = true;
    for (std::thread &reader : readers)
        reader.join();
    for (const QString &fault : faults)
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(store.rowCount(), kRows);
}

void TestRowStore::rowsWithoutFields()
{
    RowStore store(m_dir->path().toStdString(), 0);
    for (int row = 0; row < 1000; ++row)
        store.endRow();
    store.publish();
    QCOMPARE(store.rowCount(), 1000);
    std::vector<Cell> cells(1);
    store.readRow(999, cells);
    QVERIFY(cells.empty());
    store.readRow(0, cells);
    QVERIFY(cells.empty());
}

// A statement's kept rows need the temporary folder only once they outgrow
// memory: a small result works without it, a large one names it.
void TestRowStore::folderOnlyWhenRowsOutgrowMemory()
{
    const std::string folder = m_dir->filePath("missing").toStdString();
    RowStore store(folder, 1, RowStore::FileOpening::WhenNeeded);
    const std::string thousand(1000, 'x');
    const Cell text = textCell(FieldKind::Text, thousand);
    for (int row = 0; row < 100; ++row) {
        store.appendCell(text);
        store.endRow();
    }
    store.publish();
    std::vector<Cell> cells;
    store.readRow(99, cells);
    QCOMPARE(cells.at(0).bytes.size(), std::size_t(1000));
    try {
        for (int row = 0; row < 100000; ++row) {
            store.appendCell(text);
            store.endRow();
            if (row % 1000 == 0)
                store.publish();
        }
        store.publish();
        QFAIL("a hundred megabytes were kept without the folder");
    } catch (const std::runtime_error &e) {
        QVERIFY2(std::string(e.what()).find(folder) != std::string::npos, e.what());
    }
}

QTEST_GUILESS_MAIN(TestRowStore)
#include "tst_rowstore.moc"
