// Start-up: the command line, the application object, the main window on its
// settings file, and the event loop until the main window closes.
//
//   zarno [DATABASE | FILE.sql]
//
// A file manager starts the program with the file the user opened; the
// argument alone decides whether it is a database or a statement file.
//
// The command line is read before the window's application object exists:
// that one needs a display, and neither a question (--help, --version) nor a
// mistake (an unknown option, two files) does. Both are answered on the
// terminal without one, and so is the lack of a display itself.
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "app/startargument.h"
#include "app/windowstart.h"
#include "settings/windowsettings.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <optional>

namespace {

const char *const kUsage =
    "Usage: zarno [OPTION]... [DATABASE | FILE.sql]\n"
    "\n"
    "Runs SQL statements against an SQLite file, a PostgreSQL server or a MariaDB or\n"
    "MySQL server, shows their results and writes them as JavaScript data files.\n"
    "\n"
    "  DATABASE             an SQLite file, a postgresql:// URI or libpq keywords\n"
    "                       (host=... dbname=...), a mariadb:// or mysql:// URI, or\n"
    "                       odbc: and an ODBC connection string (odbc:DSN=sales),\n"
    "                       to open in the window\n"
    "  FILE.sql             a statement file to load into the editor\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version\n"
    "\n"
    "Qt's options for every program (-platform NAME, -style NAME, ...) are\n"
    "accepted as well.\n";

// Qt's own options, which QApplication takes out of the command line; here
// they are only let through: those that take a value, and those that do not.
const char *const kQtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
    "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
    "geometry", "title", "icon", "name", "dialogs",
    "style", "stylesheet",
};
const char *const kQtFlags[] = {
    "reverse", "widgetcount", "nograb", "dograb", "sync", "testability",
};

struct StartCommand
{
    enum Action
    {
        Start,
        Help,
        Version,
        Mistake
    } action = Start;
    QString argument;   // the database or statement file, if any
    QByteArray mistake; // the one line that says what is wrong
    // -platform or -display: the command line says where the window goes.
    bool platformChosen = false;
};

QString withDashes(const QStringList &arguments, const QString &name)
{
    // How the user wrote it: -x, --bogus or -bogus.
    for (const QString &argument : arguments) {
        const QString bare = argument.section(u'=', 0, 0);
        if (bare == u'-' + name || bare == QStringLiteral("--") + name)
            return bare;
    }
    return QStringLiteral("--") + name;
}

StartCommand readCommandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-platform xcb", as Qt writes its options; "-V" and "-h" stay short.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(
        QStringList{QStringLiteral("V"), QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    const auto letThrough = [&parser](const char *name, bool takesValue) {
        QCommandLineOption qt(QString::fromLatin1(name));
        if (takesValue)
            qt.setValueName(QStringLiteral("value"));
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    };
    for (const char *name : kQtOptionsWithValue)
        letThrough(name, true);
    for (const char *name : kQtFlags)
        letThrough(name, false);
    parser.addPositionalArgument(QStringLiteral("database"), QString());

    StartCommand command;
    const auto mistake = [&command](const QString &line) {
        command.action = StartCommand::Mistake;
        command.mistake = line.toLocal8Bit();
        return command;
    };
    if (!parser.parse(arguments)) {
        if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty())
            return mistake(QStringLiteral("unknown option '%1' (see --help)")
                               .arg(withDashes(arguments, unknown.first())));
        // A missing value ("Missing value after '-style'."), in the form of
        // the other lines.
        QString text = parser.errorText();
        if (text.endsWith(u'.'))
            text.chop(1);
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        return mistake(text + QStringLiteral(" (see --help)"));
    }
    if (parser.isSet(help)) {
        command.action = StartCommand::Help;
        return command;
    }
    if (parser.isSet(version)) {
        command.action = StartCommand::Version;
        return command;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return mistake(QStringLiteral("give at most one database or SQL file (see --help)"));
    if (!positional.isEmpty())
        command.argument = positional.first();
    command.platformChosen =
        parser.isSet(QStringLiteral("platform")) || parser.isSet(QStringLiteral("display"));
    return command;
}

} // namespace

int main(int argc, char *argv[])
{
    const StartCommand command = readCommandLine(argc, argv);
    switch (command.action) {
    case StartCommand::Help:
        std::fputs(kUsage, stdout);
        return 0;
    case StartCommand::Version:
        std::fputs("zarno " ZARNO_VERSION "\n", stdout);
        return 0;
    case StartCommand::Mistake:
        std::fprintf(stderr, "zarno: %s\n", command.mistake.constData());
        return 1;
    case StartCommand::Start:
        break;
    }

    if (const QString missing = missingDisplay(command.platformChosen); !missing.isEmpty()) {
        std::fprintf(stderr, "zarno: cannot open a window: %s\n", qPrintable(missing));
        return 1;
    }
    QCoreApplication::setApplicationName(QStringLiteral("zarno"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZARNO_VERSION));
    std::optional<WindowStartGuard> guard(std::in_place);
    QApplication app(argc, argv);
    guard.reset();
    // Ties the window to its desktop entry, for its icon in task bars.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZARNO_APP_ID));

    MainWindow window(settingsFilePath());
    LoginDialogPrompt login(&window);
    window.setLoginPrompt(&login);
    window.show();
    if (!command.argument.isEmpty()) {
        const StartArgument start = classifyStartArgument(command.argument.toStdString());
        const QString value = QString::fromStdString(start.value);
        if (start.kind == StartArgument::StatementFile)
            window.loadStatementFile(value);
        else
            window.openDatabase(value);
    }
    return app.exec();
}
