// Running one case of a test program as an ordinary user. Root reads a file
// of mode 000, so a case about a file its user may not read runs again,
// under root, as user nobody in a child process; the child does the real
// check and the parent reports its result.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <unistd.h>

namespace otheruser {

// True when this process runs as root and the current case must be run by
// runCurrentCaseAsNobody() instead of here.
inline bool isRoot()
{
    return ::geteuid() == 0;
}

// Runs the current test function (and its data row) of this program as user
// nobody, with no groups. Fails the current case when the child fails, skips
// it when the child cannot be started as nobody (no setpriv, or the program
// is out of nobody's reach), with the reason.
inline void runCurrentCaseAsNobody()
{
    QByteArray testCase = QTest::currentTestFunction();
    if (QTest::currentDataTag())
        testCase += ':' + QByteArray(QTest::currentDataTag());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                 QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                 QString::fromUtf8(testCase)});
    if (!child.waitForStarted())
        QSKIP("setpriv is not there to run this case as user nobody");
    child.waitForFinished(-1);
    const QByteArray output = child.readAll();
    // setpriv's own exit codes when it cannot run the program as nobody.
    if (child.exitCode() == 126 || child.exitCode() == 127)
        QSKIP(("user nobody cannot run this test program: " + output).constData());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             ("as user nobody: " + output).constData());
}

} // namespace otheruser
