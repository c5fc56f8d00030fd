// The INI store and the window's settings on real files.
#include "otheruser.h"
#include "settings/inifile.h"
#include "settings/windowsettings.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::readAll;
using testsupport::writeAll;

namespace {

// The message `action` fails with, or "<no failure>".
QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<no failure>");
}

// The file type and permission bits at `path`, or 0 when there is nothing.
mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void readInteger_data();
    void readInteger();
    void missingFileGivesDefaults();
    void writeKeepsOtherLines();
    void writeAddsSection();
    void longValueComesBackWhole();
    void failedWriteNamesTheFile();
    void escaping_data();
    void escaping();
    void firstSaveWritesKeysInOrder();
    void roundTrip();
    void passwordIsNeverStored();
    void sqlSplitTakesTwoHeights_data();
    void sqlSplitTakesTwoHeights();
    void valuesComeBackExactly_data();
    void valuesComeBackExactly();
    void foreignBytesKept();
    void fullDiskKeepsTheFile();
    void valueWithoutItsLineEnd_data();
    void valueWithoutItsLineEnd();
    void otherLinesKeepTheirEnds_data();
    void otherLinesKeepTheirEnds();
    void unreadableFileIsNeverReplaced_data();
    void unreadableFileIsNeverReplaced();
    void notRegularFileIsNeverReplaced_data();
    void notRegularFileIsNeverReplaced();
    void readOnlyFileIsNotRewritten();
    void othersLinkInStickyFolderIsNotFollowed();
};

void TestSettings::readInteger_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QByteArray("191") << 191;
    QTest::newRow("leading blanks") << QByteArray("   42") << 42;
    QTest::newRow("minus") << QByteArray("-12") << -12;
    QTest::newRow("plus") << QByteArray("+12") << 12;
    QTest::newRow("dollar hex") << QByteArray("$1F") << 31;
    QTest::newRow("0x hex") << QByteArray("0x1f") << 31;
    QTest::newRow("0X hex") << QByteArray("0X10") << 16;
    QTest::newRow("negative hex") << QByteArray("-$10") << -16;
    QTest::newRow("int min") << QByteArray("-2147483648") << -2147483647 - 1;
    QTest::newRow("empty") << QByteArray("") << 77;
    QTest::newRow("letters") << QByteArray("abc") << 77;
    QTest::newRow("trailing text") << QByteArray("12px") << 77;
    QTest::newRow("hex without 0x") << QByteArray("1F") << 77;
    QTest::newRow("dollar alone") << QByteArray("$") << 77;
    QTest::newRow("sign alone") << QByteArray("-") << 77;
    QTest::newRow("overflow") << QByteArray("2147483648") << 77;
    QTest::newRow("decimal point") << QByteArray("1.5") << 77;
}

void TestSettings::readInteger()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path, "[Form1]\r\nLeft=" + stored + "\r\n");
    QCOMPARE(IniFile(path).readInteger("Form1", "Left", 77), expected);
}

void TestSettings::missingFileGivesDefaults()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("settings.ini"));
    QCOMPARE(ini.readString("Form1", "SQLFile", "dflt"), QString("dflt"));
    QCOMPARE(ini.readInteger("Form1", "Left", 5), 5);
    QVERIFY2(!QFile::exists(ini.path()), "reading must not create the file");
}

void TestSettings::writeKeepsOtherLines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path,
             "; mine\r\n[Other]\r\nLeft=1\r\n\r\n[form1]\r\nTop=3\r\nleft=9\r\n[Last]\r\nx=y\r\n");
    IniFile ini(path);
    ini.writeInteger("Form1", "Left", -40);
    ini.writeString("Form1", "New", "a=b");
    QCOMPARE(readAll(path), QByteArray("; mine\r\n[Other]\r\nLeft=1\r\n\r\n[form1]\r\nTop=3\r\n"
                                       "Left=-40\r\nNew=a=b\r\n[Last]\r\nx=y\r\n"));
    QCOMPARE(ini.readString("FORM1", "new", ""), QString("a=b"));
    QCOMPARE(ini.readInteger("Other", "Left", 0), 1);
}

void TestSettings::writeAddsSection()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path, "[Other]\nk=v");
    IniFile(path).writeString("Form1", "Width", "");
    QCOMPARE(readAll(path), QByteArray("[Other]\nk=v\r\n[Form1]\r\nWidth=\r\n"));
}

void TestSettings::longValueComesBackWhole()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("settings.ini"));
    const QString value = QString("SELECT 'x' ").repeated(500) + QString::fromUtf8("\u00e9\u4e2d");
    ini.writeString("Form1", "SQLFile", value);
    QCOMPARE(ini.readString("Form1", "SQLFile", ""), value);
}

void TestSettings::failedWriteNamesTheFile()
{
    QTemporaryDir dir;
    // A directory where the file should be: no user, root included, can write it.
    const QString path = dir.filePath("settings.ini");
    QVERIFY(QDir().mkdir(path));
    IniFile ini(path);
    try {
        ini.writeString("Form1", "Left", "1");
        QFAIL("the write did not fail");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), "Unable to write to " + path + ": Is a directory");
    }
}

void TestSettings::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("plain") << "SELECT 1"
                           << "SELECT 1";
    QTest::newRow("LF") << "SELECT 1\nFROM t"
                        << "SELECT 1\\nFROM t";
    QTest::newRow("CR LF") << "a\r\nb"
                           << "a\\r\\nb";
    QTest::newRow("backslash") << "LIKE 'a\\b'"
                               << "LIKE 'a\\\\b'";
    QTest::newRow("backslash n literal") << "x\\n"
                                         << "x\\\\n";
    QTest::newRow("trailing backslash") << "x\\"
                                        << "x\\\\";
    QTest::newRow("leading blank") << "  SELECT 1"
                                   << "\\s SELECT 1";
    QTest::newRow("tab") << "\tSELECT\t1"
                         << "\\tSELECT\\t1";
}

void TestSettings::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(escapeValue(text), stored);
    QCOMPARE(unescapeValue(stored), text);
}

void TestSettings::firstSaveWritesKeysInOrder()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("settings.ini"));
    WindowSettings s;
    s.left = 191;
    s.top = 119;
    s.width = 544;
    saveWindowSettings(ini, s);
    QCOMPARE(readAll(ini.path()), QByteArray("[Form1]\r\nSQLFile=\r\nLeft=191\r\nTop=119\r\n"
                                             "Width=544\r\nVarFileSave=\r\nSQLFileSave=\r\n"
                                             "SQLFileOpen=\r\nDatabase=\r\nRecentDatabases=\r\n"
                                             "ExportFileType=js\r\nExportFieldNames=0\r\n"
                                             "ExportPrefix=\r\nExportIsoValues=0\r\n"
                                             "SQLSplit=\r\n"));
}

void TestSettings::roundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path, "[Form1]\r\nLeft=oops\r\nTop=0x20\r\n");
    WindowSettings defaults;
    defaults.left = 191;
    defaults.width = 544;
    IniFile ini(path);
    WindowSettings s = loadWindowSettings(ini, defaults);
    QCOMPARE(s.left, 191);
    QCOMPARE(s.top, 32);
    QCOMPARE(s.width, 544);
    QVERIFY(s.statement.isEmpty());
    QCOMPARE(s.exportFileType, "js");
    QVERIFY(!s.exportFieldNames);
    QVERIFY(s.exportPrefix.isEmpty());
    QVERIFY(!s.exportIsoValues);

    s.statement = "SELECT 'C:\\temp'\r\nFROM t\n-- \\n stays";
    s.exportFile = "/tmp/out.js";
    s.sqlSaveFile = "/tmp/s.sql";
    s.sqlOpenFile = "/tmp/o.sql";
    s.database = "/data/shop.sqlite";
    s.recentDatabases = QStringList{"/data/shop.sqlite", "/data/old.db"};
    s.sqlSplit = {120, 180};
    s.width = -3;
    s.exportFileType = "json";
    s.exportFieldNames = true;
    s.exportPrefix = "cust_";
    s.exportIsoValues = true;
    saveWindowSettings(ini, s);
    QVERIFY2(readAll(path).count('\n') == 15, "the statement landed on lines of its own");
    QVERIFY2(readAll(path).contains("\r\nExportFileType=json\r\nExportFieldNames=1\r\n"
                                    "ExportPrefix=cust_\r\nExportIsoValues=1\r\n"
                                    "SQLSplit=120,180\r\n"),
             readAll(path).constData());
    const WindowSettings back = loadWindowSettings(ini, defaults);
    QCOMPARE(back.statement, s.statement);
    QCOMPARE(back.top, 32);
    QCOMPARE(back.width, -3);
    QCOMPARE(back.exportFile, s.exportFile);
    QCOMPARE(back.sqlSaveFile, s.sqlSaveFile);
    QCOMPARE(back.sqlOpenFile, s.sqlOpenFile);
    QCOMPARE(back.database, s.database);
    QCOMPARE(back.recentDatabases, s.recentDatabases);
    QCOMPARE(back.exportFileType, "json");
    QVERIFY(back.exportFieldNames);
    QCOMPARE(back.exportPrefix, "cust_");
    QVERIFY(back.exportIsoValues);
    QCOMPARE(back.sqlSplit, s.sqlSplit);
}

void TestSettings::passwordIsNeverStored()
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("settings.ini"));
    WindowSettings s;
    s.database = "postgresql://ann:hunter2@127.0.0.1/shop";
    s.recentDatabases = QStringList{s.database};
    saveWindowSettings(ini, s);
    const QByteArray stored = readAll(ini.path());
    QVERIFY2(!stored.contains("hunter2"), stored.constData());
    QVERIFY2(stored.contains("127.0.0.1/shop"), stored.constData());
}

void TestSettings::sqlSplitTakesTwoHeights_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QList<int>>("expected");
    const QList<int> designed = {2, 3}; // the defaults given to the reader
    QTest::newRow("two heights") << QByteArray("120,180") << QList<int>{120, 180};
    QTest::newRow("blanks around") << QByteArray(" 90 , 60") << QList<int>{90, 60};
    QTest::newRow("missing") << QByteArray() << designed;
    QTest::newRow("a zero height") << QByteArray("0,180") << designed;
    QTest::newRow("a negative height") << QByteArray("-5,180") << designed;
    QTest::newRow("one height") << QByteArray("120") << designed;
    QTest::newRow("three heights") << QByteArray("1,2,3") << designed;
    QTest::newRow("no number") << QByteArray("abc,def") << designed;
}

void TestSettings::sqlSplitTakesTwoHeights()
{
    QFETCH(QByteArray, stored);
    QFETCH(QList<int>, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path, "[Form1]\r\nSQLSplit=" + stored + "\r\n");
    WindowSettings defaults;
    defaults.sqlSplit = {2, 3};
    QCOMPARE(loadWindowSettings(IniFile(path), defaults).sqlSplit, expected);
}

void TestSettings::valuesComeBackExactly_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("database");
    // Regression: leading blanks and tabs were dropped by the reader, and a
    // line break in a file name was written raw and injected lines.
    QTest::newRow("leading blanks and tabs") << "  \t SELECT 1\n\tFROM t"
                                             << "/tmp/out.js"
                                             << "  /data/shop.db";
    QTest::newRow("line break in a file name") << "SELECT 1"
                                               << "/tmp/a\n[Form1]\nLeft=9\r.js"
                                               << "/data/shop.db";
    QTest::newRow("trailing blanks and backslashes") << "SELECT 1 \\ "
                                                     << "/tmp/x\\n.js "
                                                     << "/data/a\\b.db";
}

void TestSettings::valuesComeBackExactly()
{
    QFETCH(QString, statement);
    QFETCH(QString, fileName);
    QFETCH(QString, database);
    QTemporaryDir dir;
    IniFile ini(dir.filePath("settings.ini"));
    WindowSettings s;
    s.statement = statement;
    s.left = 7;
    s.exportFile = fileName;
    s.sqlSaveFile = fileName;
    s.sqlOpenFile = fileName;
    s.database = database;
    s.recentDatabases = QStringList{database, "/data/b.db"};
    s.exportPrefix = fileName; // refused at export, but kept as typed
    saveWindowSettings(ini, s);
    QVERIFY2(readAll(ini.path()).count('\n') == 15, "a value landed on a line of its own");
    const WindowSettings back = loadWindowSettings(ini, WindowSettings());
    QCOMPARE(back.statement, statement);
    QCOMPARE(back.left, 7);
    QCOMPARE(back.exportFile, fileName);
    QCOMPARE(back.sqlSaveFile, fileName);
    QCOMPARE(back.sqlOpenFile, fileName);
    QCOMPARE(back.database, database);
    QCOMPARE(back.recentDatabases, (QStringList{database, "/data/b.db"}));
    QCOMPARE(back.exportPrefix, fileName);
}

void TestSettings::foreignBytesKept()
{
    // Regression: each write turned invalid UTF-8 in other programs' lines into U+FFFD.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path, "[Other]\r\nname=caf\xe9 \xff\xfe\r\n; \xc3\r\n[Form1]\r\nLeft=1\r\n");
    IniFile ini(path);
    ini.writeInteger("Form1", "Left", 2);
    ini.writeString("Form1", "SQLFile", QString::fromUtf8("caf\u00e9"));
    QCOMPARE(readAll(path), QByteArray("[Other]\r\nname=caf\xe9 \xff\xfe\r\n; \xc3\r\n[Form1]\r\n"
                                       "Left=2\r\nSQLFile=caf\xc3\xa9\r\n"));
}

void TestSettings::fullDiskKeepsTheFile()
{
    // Regression: on a full disk a write emptied the whole file and reported success.
    testsupport::FullDisk disk;
    if (!disk.isMounted())
        QSKIP(disk.why().constData());
    const QString path = disk.filePath("settings.ini");
    const QByteArray previous = "[Other]\r\nkeep=me\r\n[Form1]\r\nLeft=1\r\n";
    writeAll(path, previous);
    disk.fill();
    IniFile ini(path);
    WindowSettings s;
    s.statement = "SELECT 1";
    QString message;
    try {
        saveWindowSettings(ini, s);
    } catch (const std::runtime_error &e) {
        message = QString::fromUtf8(e.what());
    }
    QCOMPARE(message, "Unable to write to " + path + ": No space left on device");
    QCOMPARE(readAll(path), previous);
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::Files),
             (QStringList{"filler", "settings.ini"}));
}

void TestSettings::valueWithoutItsLineEnd_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF") << QByteArray("[Form1]\r\nk=v\r\n") << "k"
                           << "v";
    QTest::newRow("LF") << QByteArray("[Form1]\nk=v\n") << "k"
                        << "v";
    QTest::newRow("no line end") << QByteArray("[Form1]\nk=v") << "k"
                                 << "v";
    QTest::newRow("lone CR at the end") << QByteArray("[Form1]\nk=v\r") << "k"
                                        << "v\r";
    // Regression: a lone CR split "k=a\rb=c" into the keys k and b.
    QTest::newRow("lone CR inside") << QByteArray("[Form1]\nk=a\rb=c\r\n") << "k"
                                    << "a\rb=c";
    QTest::newRow("lone CR is no break") << QByteArray("[Form1]\nk=a\rb=c\r\n") << "b"
                                         << "<default>";
    QTest::newRow("lone CR before a header") << QByteArray("[Other]\nx=1\r[Form1]\nk=v\n") << "k"
                                             << "<default>";
}

void TestSettings::valueWithoutItsLineEnd()
{
    QFETCH(QByteArray, stored);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path, stored);
    QCOMPARE(IniFile(path).readString("Form1", key, "<default>"), expected);
}

void TestSettings::otherLinesKeepTheirEnds_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QByteArray>("expected");
    // Regression: every line's LF became CR LF and a lone CR became a line break.
    QTest::newRow("LF lines") << QByteArray("[Other]\nk=v\n[Form1]\nLeft=1\nTop=3\n")
                              << QByteArray("[Other]\nk=v\n[Form1]\nLeft=2\r\nTop=3\n");
    QTest::newRow("mixed ends") << QByteArray("; note\r\n[Other]\nk=v\r\n\n[Form1]\r\nLeft=1\n")
                                << QByteArray("; note\r\n[Other]\nk=v\r\n\n[Form1]\r\nLeft=2\r\n");
    QTest::newRow("lone CR inside a line")
        << QByteArray("[Other]\nk=a\rb=c\n[Form1]\nx=1\ry\n")
        << QByteArray("[Other]\nk=a\rb=c\n[Form1]\nx=1\ry\nLeft=2\r\n");
    QTest::newRow("last line without end, elsewhere")
        << QByteArray("[Form1]\nLeft=1\n[Other]\nk=v")
        << QByteArray("[Form1]\nLeft=2\r\n[Other]\nk=v");
    QTest::newRow("last line without end, ours")
        << QByteArray("[Form1]\nLeft=1") << QByteArray("[Form1]\nLeft=2\r\n");
    QTest::newRow("last line without end, key added after it")
        << QByteArray("[Form1]\nTop=3") << QByteArray("[Form1]\nTop=3\r\nLeft=2\r\n");
    QTest::newRow("last line without end, section added after it")
        << QByteArray("[Other]\nk=v\r") << QByteArray("[Other]\nk=v\r\r\n[Form1]\r\nLeft=2\r\n");
}

void TestSettings::otherLinesKeepTheirEnds()
{
    QFETCH(QByteArray, stored);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    writeAll(path, stored);
    IniFile(path).writeInteger("Form1", "Left", 2);
    QCOMPARE(readAll(path), expected);
}

void TestSettings::unreadableFileIsNeverReplaced_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("mode 000") << 0;
    QTest::newRow("write-only") << 0200;
}

void TestSettings::unreadableFileIsNeverReplaced()
{
    // Regression: a file that could not be read was taken as empty and replaced by our keys alone.
    if (otheruser::isRoot()) {
        otheruser::runCurrentCaseAsNobody();
        return;
    }
    QFETCH(int, mode);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray previous = "[Other]\nkeep=me\n[Form1]\r\nLeft=1\r\n";
    writeAll(path, previous);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
    IniFile ini(path);
    QCOMPARE(failureOf([&] { ini.readString("Form1", "Left", ""); }),
             "Cannot read settings file " + path + ": Permission denied");
    QCOMPARE(failureOf([&] { loadWindowSettings(ini, WindowSettings()); }),
             "Cannot read settings file " + path + ": Permission denied");
    QCOMPARE(failureOf([&] { saveWindowSettings(ini, WindowSettings()); }),
             "Unable to write to " + path + ": Permission denied");
    QCOMPARE(modeOf(path), mode_t(S_IFREG | mode));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    QCOMPARE(readAll(path), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.ini"});
}

void TestSettings::readOnlyFileIsNotRewritten()
{
    // Regression: a settings.ini of mode 0444 was replaced without a word, as a shell's ">" would
    // refuse.
    if (otheruser::isRoot()) {
        otheruser::runCurrentCaseAsNobody();
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray previous = "[Form1]\r\nLeft=1\r\n";
    writeAll(path, previous);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    IniFile ini(path);
    QCOMPARE(ini.readInteger("Form1", "Left", 0), 1);
    QCOMPARE(failureOf([&] { ini.writeInteger("Form1", "Left", 2); }),
             "Unable to write to " + path + ": Permission denied");
    QCOMPARE(readAll(path), previous);
    QCOMPARE(modeOf(path), mode_t(S_IFREG | 0444));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"settings.ini"});
}

void TestSettings::notRegularFileIsNeverReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Regression: reading a FIFO named settings.ini waited for ever for a writer.
    QTest::newRow("FIFO") << "FIFO"
                          << "Not a regular file";
    QTest::newRow("directory") << "directory"
                               << "Is a directory";
}

void TestSettings::notRegularFileIsNeverReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(kind == "FIFO" ? ::mkfifo(name.constData(), 0600) == 0 : QDir().mkdir(path));
    const mode_t before = modeOf(path);
    IniFile ini(path);
    QCOMPARE(failureOf([&] { ini.readInteger("Form1", "Left", 0); }),
             "Cannot read settings file " + path + ": " + reason);
    QCOMPARE(failureOf([&] { ini.writeInteger("Form1", "Left", 1); }),
             "Unable to write to " + path + ": " + reason);
    QCOMPARE(modeOf(path), before);
}

void TestSettings::othersLinkInStickyFolderIsNotFollowed()
{
    // Regression: nobody's link settings.ini in a shared folder made root's
    // settings land in the file it named.
    if (::geteuid() != 0)
        QSKIP("a link of another user needs root to make");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("shared") && QDir(dir.path()).mkdir("victim"));
    const QByteArray shared = QFile::encodeName(dir.filePath("shared"));
    QVERIFY(::chmod(shared.constData(), 01777) == 0);
    const QString path = dir.filePath("shared/settings.ini");
    const QByteArray link = QFile::encodeName(path);
    QVERIFY(::symlink(QFile::encodeName(dir.filePath("victim/settings.ini")).constData(),
                      link.constData()) == 0);
    QVERIFY(::lchown(link.constData(), 65534, 65534) == 0);
    IniFile ini(path);
    QCOMPARE(failureOf([&] { ini.writeInteger("Form1", "Left", 2); }),
             "Unable to write to " + path + ": Permission denied");
    QVERIFY(QDir(dir.filePath("victim")).isEmpty());
    QVERIFY(QFileInfo(path).isSymLink());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
