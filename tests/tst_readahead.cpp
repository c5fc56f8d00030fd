// The read-ahead cursor against a cursor that makes up its records: every
// kind of cell comes through as the inner cursor gave it, batches of long
// values end early without losing any, and a failure arrives after the
// records read before it.
#include "export/readahead.h"
#include "query/queryerror.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Every cell of every record is compared, so widening this means adding a case to cellAt.
constexpr int kFields = 8;

// Record r, field f: a value of field f's kind made from r; field 7 is long.
class MadeUpCursor : public Cursor
{
public:
    // A failAt of -1 never fires: m_row starts at 0 and next() only raises it, so it never equals
    // -1.
    MadeUpCursor(std::int64_t records, std::size_t longBytes, std::int64_t failAt = -1)
        : m_records(records), m_longBytes(longBytes), m_failAt(failAt)
    {
    }

    int fieldCount() const override { return kFields; }
    const std::string &fieldName(int) const override { return m_name; }
    // The kind comes from record 0, where field 2 is Money; later records of that field may be
    // Float, so the reported kind and a cell's own kind can differ.
    FieldKind fieldKind(int field) const override { return cellAt(0, field).kind; }
    std::int64_t recordCount() override { return m_records; }
    void first() override { m_row = 0; }
    void next() override
    {
        // Throws while moving onto record m_failAt; with 2500, records 0 to 2499 have already been
        // given and record 2500 never is.
        if (++m_row == m_failAt)
            throw QueryError("the disk went away");
    }
    bool eof() const override { return m_row >= m_records; }
    Cell cell(int field) const override { return cellAt(m_row, field); }
    std::unique_ptr<Cursor> clone() override { return nullptr; }

    // The cell as it must come out, for record `row`.
    Cell cellAt(std::int64_t row, int field) const
    {
        Cell cell;
        // Only field 3 is ever NULL, on records 4, 9, 14 and so on; its other members are still
        // filled in, and sameCell checks them too.
        cell.isNull = row % 5 == 4 && field == 3;
        switch (field) {
        case 0:
            cell.kind = FieldKind::Integer;
            // Odd records sit just above the lowest int64, e.g. record 1 gives min + 1; even
            // records give the record number.
            cell.integer = row % 2 ? std::numeric_limits<std::int64_t>::min() + row : row;
            break;
        case 1:
            cell.kind = FieldKind::Unsigned;
            cell.unsignedValue = std::numeric_limits<std::uint64_t>::max() - std::uint64_t(row);
            break;
        case 2:
            cell.kind = row % 3 ? FieldKind::Float : FieldKind::Money;
            // Record 0 gives -0.1 * 0, which is negative zero, and records 6, 13, … give NaN; both
            // survive only if the bits are carried unchanged.
            cell.real = row % 7 == 6 ? std::nan("") : -0.1 * double(row);
            break;
        case 3:
            cell.kind = FieldKind::DateTime;
            // Day 31 in every month and years from -4713 are expected back as given, so nothing
            // between the cursors may check or normalise dates.
            cell.when = {int(-4713 + row), int(row % 12 + 1), 31, 23, 59, int(row % 60)};
            // The cell's bytes view this member, so they stay valid only until the next cellAt
            // call on this cursor; anything keeping the cell has to copy them first.
            m_text = "iso text " + std::to_string(row);
            cell.bytes = m_text;
            break;
        case 4:
            cell.kind = FieldKind::Boolean;
            cell.integer = row % 2;
            break;
        case 5:
            cell.kind = FieldKind::Binary;
            // The explicit length keeps the embedded NUL: record 3 gives the three bytes NUL, 0xff
            // and newline, and record 0 gives none.
            cell.bytes = std::string_view("\0\xff\n", row % 4);
            break;
        case 6:
            cell.kind = FieldKind::Text;
            // Odd records carry empty text that is not NULL, which must stay apart from field 3's
            // NULLs.
            cell.bytes = row % 2 ? "" : "short";
            break;
        default:
            cell.kind = FieldKind::Memo;
            // One letter repeated longBytes times, chosen by record: record 27 gives all 'b'.
            m_long.assign(m_longBytes, char('a' + row % 26));
            cell.bytes = m_long;
        }
        return cell;
    }

private:
    std::int64_t m_records;
    std::size_t m_longBytes;
    std::int64_t m_failAt;
    std::int64_t m_row = 0;
    std::string m_name = "f";
    mutable std::string m_text, m_long;
};

// Bytes, kind and null flag are compared for every kind; beyond them, only the member that the
// kind uses.
bool sameCell(const Cell &a, const Cell &b)
{
    if (a.isNull != b.isNull || a.kind != b.kind || a.bytes != b.bytes)
        return false;
    switch (a.kind) {
    case FieldKind::Unsigned:
        return a.unsignedValue == b.unsignedValue;
    case FieldKind::Float:
    case FieldKind::Money:
        // Compared as bits, not with ==, so NaN matches itself and negative zero does not match
        // positive zero.
        return std::memcmp(&a.real, &b.real, sizeof a.real) == 0;
    case FieldKind::Date:
    case FieldKind::Time:
    case FieldKind::DateTime:
        return a.when.year == b.when.year && a.when.month == b.when.month &&
               a.when.day == b.when.day && a.when.hour == b.when.hour &&
               a.when.minute == b.when.minute && a.when.second == b.when.second;
    default:
        // Integer, Boolean, Binary, Text and Memo all land here; for the last three the integer
        // member is left at its default in both cells.
        return a.integer == b.integer;
    }
}

} // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void everyCellAsGiven_data();
    void everyCellAsGiven();
    void failureAfterTheRecordsBeforeIt();
};

void TestReadAhead::everyCellAsGiven_data()
{
    QTest::addColumn<qint64>("records");
    QTest::addColumn<qint64>("longBytes");
    QTest::newRow("empty") << qint64(0) << qint64(10);
    QTest::newRow("one record") << qint64(1) << qint64(10);
    // With small values only the record limit ends a batch, so the last batch is a short one.
    QTest::newRow("several full batches and a part") << qint64(5000) << qint64(3);
    // About 1 MB a record: batches end on their size long before 1024 records.
    QTest::newRow("long values") << qint64(40) << qint64(1 << 20);
}

void TestReadAhead::everyCellAsGiven()
{
    QFETCH(qint64, records);
    QFETCH(qint64, longBytes);
    MadeUpCursor inner(records, std::size_t(longBytes));
    // A second cursor so that expected cells are made in its own buffers, never overwriting the
    // bytes that reader is still holding from inner.
    MadeUpCursor expected(records, std::size_t(longBytes));
    ReadAheadCursor reader(inner, records);
    std::int64_t row = 0;
    for (reader.first(); !reader.eof(); reader.next(), ++row) {
        // Stops the loop before expected is asked for a record past the end, should the reader
        // invent records.
        QVERIFY(row < records);
        for (int field = 0; field < kFields; ++field)
            QVERIFY2(sameCell(reader.cell(field), expected.cellAt(row, field)),
                     qPrintable(QStringLiteral("record %1, field %2").arg(row).arg(field)));
    }
    // Catches a reader that ends early, such as one that drops the tail of a batch.
    QCOMPARE(row, records);
}

void TestReadAhead::failureAfterTheRecordsBeforeIt()
{
    // 5000 records that fail when moving onto record 2500.
    MadeUpCursor inner(5000, 3, 2500);
    ReadAheadCursor reader(inner, 5000);
    std::int64_t row = 0;
    try {
        for (reader.first(); !reader.eof(); reader.next())
            ++row;
        QFAIL("the failure did not arrive");
    } catch (const QueryError &error) {
        QCOMPARE(QByteArray(error.what()), QByteArray("the disk went away"));
    }
    // Exactly 2500: every record read before the failure reaches the caller before the exception
    // does.
    QCOMPARE(row, 2500);
}

QTEST_APPLESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
