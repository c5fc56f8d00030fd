// Start-up: the command line, the application object, the main window on its
// settings file, and the event loop until the main window closes.
//
//   zarno [DATABASE | FILE.sql]
//
// A file manager starts the program with the file the user opened; the
// argument alone decides whether it is a database or a statement file.
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "app/startargument.h"
#include "settings/windowsettings.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <string_view>

namespace {

void describeCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Runs SQL statements against a database and writes their results "
                       "as JavaScript data files."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("database"),
        QStringLiteral("An SQLite file or a server address to open, or an SQL file to load "
                       "into the editor."),
        QStringLiteral("[DATABASE | FILE.sql]"));
}

// True when the command line asks for help or the version. Those are
// answered before the window's application object exists, because that one
// needs a display and the question does not.
bool asksForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            return false;
        if (argument == "-h" || argument == "-?" || argument == "--help" ||
            argument == "--help-all" || argument == "-v" || argument == "--version")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("zarno"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZARNO_VERSION));
    QCommandLineParser parser;
    describeCommandLine(parser);
    if (asksForText(argc, argv)) {
        QCoreApplication app(argc, argv);
        parser.process(app); // prints the text and exits
        return 0;
    }

    QApplication app(argc, argv);
    // Ties the window to its desktop entry, for its icon in task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZARNO_APP_ID));
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() > 1) {
        std::fprintf(stderr, "zarno: give at most one database or SQL file (see --help)\n");
        return 1;
    }

    MainWindow window(settingsFilePath());
    LoginDialogPrompt login(&window);
    window.setLoginPrompt(&login);
    window.show();
    if (!arguments.isEmpty()) {
        const StartArgument start = classifyStartArgument(arguments.first().toStdString());
        const QString value = QString::fromStdString(start.value);
        if (start.kind == StartArgument::StatementFile)
            window.loadStatementFile(value);
        else
            window.openDatabase(value);
    }
    return app.exec();
}
