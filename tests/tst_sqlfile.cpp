// Loading and saving SQL text files.
#include "app/sqlfile.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// Returns the text of the std::runtime_error the call throws, or an empty string if the call
// returns, so tests can compare whole messages or their absence; exceptions of other types
// propagate and fail the test.
QString messageOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TestSqlFile : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void save_data();
    void save();
    void saveReplacesFile();
    void failures();
    void size_data();
    void size();
    void othersLinkInStickyFolderIsNotFollowed();
    void unchangedFileSavesSameBytes_data();
    void unchangedFileSavesSameBytes();
    void fullDiskKeepsTheFile();
};

// Rows pair raw bytes with the text loadSqlFile must return. CR LF and a lone CR both become LF,
// so "a\n\rb" holds two line ends and gives "a\n\nb". A NUL ends the text. A byte that is not
// valid UTF-8 is read as Latin-1, giving the same character as the UTF-8 row above.
void TestSqlFile::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("CR LF") << QByteArray("SELECT 1\r\nFROM t\r\n") << "SELECT 1\nFROM t\n";
    QTest::newRow("lone LF") << QByteArray("a\nb") << "a\nb";
    QTest::newRow("lone CR") << QByteArray("a\rb\r") << "a\nb\n";
    QTest::newRow("mixed, LF CR is two ends") << QByteArray("a\n\rb\r\nc") << "a\n\nb\nc";
    QTest::newRow("NUL cut") << QByteArray("SELECT 1\0garbage", 16) << "SELECT 1";
    QTest::newRow("NUL first") << QByteArray("\0abc", 4) << "";
    QTest::newRow("empty") << QByteArray() << "";
    QTest::newRow("UTF-8") << QByteArray("'\xc3\xa9'") << QString::fromUtf8("'\u00e9'");
    QTest::newRow("Latin-1 byte") << QByteArray("'\xe9'") << QString::fromUtf8("'\u00e9'");
}

void TestSqlFile::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("q.sql");
    writeAll(path, bytes);
    QCOMPARE(loadSqlFile(path), text);
}

// Each LF is written as CR LF without doubling a CR LF already there, empty text writes zero
// bytes, and text is encoded as UTF-8.
void TestSqlFile::save_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("two lines") << "SELECT 1\nFROM t" << QByteArray("SELECT 1\r\nFROM t");
    QTest::newRow("trailing line end kept") << "a\n" << QByteArray("a\r\n");
    QTest::newRow("CR LF not doubled") << "a\r\nb" << QByteArray("a\r\nb");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("UTF-8") << QString::fromUtf8("\u4e2d") << QByteArray("\xe4\xb8\xad");
}

void TestSqlFile::save()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("q.sql");
    saveSqlFile(path, text);
    QCOMPARE(readAll(path), bytes);
}

void TestSqlFile::saveReplacesFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("q.sql");
    // The old contents are longer than "new", so a save that overwrote without truncating would
    // leave a tail after it.
    writeAll(path, "a much longer old statement\r\n");
    saveSqlFile(path, "new");
    QCOMPARE(readAll(path), QByteArray("new"));
    // No file other than q.sql may be left in the folder after the save.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"q.sql"});
}

void TestSqlFile::failures()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("missing.sql");
    QCOMPARE(messageOf([&] { loadSqlFile(missing); }),
             "Cannot open file " + missing + ": No such file or directory");
    const QString noDir = dir.filePath("no/such/dir/q.sql");
    QCOMPARE(messageOf([&] { saveSqlFile(noDir, "x"); }),
             "Cannot create file " + noDir + ": No such file or directory");
    // Each message ends with the system's error text after a colon, here the one for a directory.
    QCOMPARE(messageOf([&] { loadSqlFile(dir.path()); }),
             "Cannot open file " + dir.path() + ": Is a directory");
}

void TestSqlFile::size_data()
{
    // FILE is "SELECT 1" made `size` bytes long by a sparse run of NULs.
    QTest::addColumn<QString>("file");
    // The /dev/zero row never reaches an end, so it passes only if loading stops at the 256 MiB
    // limit. Its size of 0 only truncates the unused big.sql.
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message"); // empty: "SELECT 1" loads
    // Regression: read until the memory ran out, the window frozen meanwhile.
    QTest::newRow("/dev/zero") << "/dev/zero" << qint64(0)
                               << "Cannot open file /dev/zero: the statement file is larger than "
                                  "256 MiB";
    // 256 MiB is 268435456 bytes. One byte more is refused, and exactly that size loads in the
    // next row, so the limit is inclusive.
    QTest::newRow("a file one byte over 256 MiB")
        << "FILE" << qint64(268435457)
        << "Cannot open file FILE: the statement file is larger than 256 MiB";
    QTest::newRow("a file of 256 MiB") << "FILE" << qint64(268435456) << QString();
}

void TestSqlFile::size()
{
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString sql = dir.filePath("big.sql");
    writeAll(sql, "SELECT 1");
    // resize pads the file with NUL bytes, and loading stops at the first NUL, so an accepted file
    // still reads as "SELECT 1".
    QVERIFY(QFile::resize(sql, size));
    file.replace("FILE", sql);
    message.replace("FILE", sql);
    QString loaded;
    // loaded is assigned only when loadSqlFile returns, so it stays empty when the file is
    // refused.
    QCOMPARE(messageOf([&] { loaded = loadSqlFile(file); }), message);
    QCOMPARE(loaded, message.isEmpty() ? "SELECT 1" : "");
}

void TestSqlFile::othersLinkInStickyFolderIsNotFollowed()
{
    // Regression: Save SQL through nobody's link in a shared folder wrote the
    // file it named.
    if (::geteuid() != 0)
        QSKIP("a link of another user needs root to make");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("shared") && QDir(dir.path()).mkdir("victim"));
    QVERIFY(::chmod(QFile::encodeName(dir.filePath("shared")).constData(), 01777) == 0);
    const QString path = dir.filePath("shared/q.sql");
    const QByteArray link = QFile::encodeName(path);
    QVERIFY(::symlink(QFile::encodeName(dir.filePath("victim/q.sql")).constData(),
                      link.constData()) == 0);
    // The link points into victim and belongs to uid 65534, so its owner is neither root, who owns
    // the folder, nor the user saving.
    QVERIFY(::lchown(link.constData(), 65534, 65534) == 0);
    QCOMPARE(messageOf([&] { saveSqlFile(path, "SELECT 1"); }),
             "Cannot create file " + path + ": Permission denied");
    QVERIFY(QDir(dir.filePath("victim")).isEmpty());
}

// An invalid or cut-off UTF-8 sequence loads as Latin-1 characters. Saving the loaded text with
// the encoding the load reported must restore those bytes and the CR LF exactly.
void TestSqlFile::unchangedFileSavesSameBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Regression: an incomplete UTF-8 sequence at the end was dropped on
    // loading and lost for good by the next save.
    QTest::newRow("incomplete sequence at the end")
        << QByteArray("SELECT 1 -- caf\xe9") << QString::fromUtf8("SELECT 1 -- caf\u00e9");
    QTest::newRow("truncated three-byte sequence")
        << QByteArray("SELECT 1 -- \xe4\xb8") << QString::fromUtf8("SELECT 1 -- \u00e4\u00b8");
    QTest::newRow("Latin-1 in the middle") << QByteArray("SELECT '\xe9t\xe9'\r\nFROM t")
                                           << QString::fromUtf8("SELECT '\u00e9t\u00e9'\nFROM t");
    QTest::newRow("valid UTF-8") << QByteArray("SELECT '\xc3\xa9'")
                                 << QString::fromUtf8("SELECT '\u00e9'");
}

void TestSqlFile::unchangedFileSavesSameBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath("q.sql");
    writeAll(path, bytes);
    // loadSqlFile overwrites encoding with the encoding it read the file in; Utf8 is only the
    // starting value.
    SqlFileEncoding encoding = SqlFileEncoding::Utf8;
    const QString loaded = loadSqlFile(path, &encoding);
    QCOMPARE(loaded, text);
    const QString copy = dir.filePath("copy.sql");
    saveSqlFile(copy, loaded, encoding);
    QCOMPARE(readAll(copy), bytes);
}

void TestSqlFile::fullDiskKeepsTheFile()
{
    // Regression: Save SQL on a full disk emptied the file without a word.
    testsupport::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.why().constData());
    const QString path = disk.filePath("q.sql");
    writeAll(path, "SELECT 'old'");
    disk.fill();
    const QString message = messageOf([&] { saveSqlFile(path, QString(20000, QLatin1Char('x'))); });
    QCOMPARE(message, "Cannot write to " + path + ": No space left on device");
    // The failed save must keep the old contents and leave no file but the filler and q.sql.
    QCOMPARE(readAll(path), QByteArray("SELECT 'old'"));
    QCOMPARE(QDir(disk.filePath(".")).entryList(QDir::Files), (QStringList{"filler", "q.sql"}));
}

QTEST_GUILESS_MAIN(TestSqlFile)
#include "tst_sqlfile.moc"
