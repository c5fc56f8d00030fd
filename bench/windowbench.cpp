// The main window, headless (offscreen), timed on one statement:
//
//   zarno-windowbench grid DATABASE STATEMENT
//       runs the statement as Run SQL does, then jumps to the last row as
//       Ctrl+End does; prints the time until the first rows are shown, until
//       the last row is shown, and the resident memory when idle, at the last
//       row, and after the result closes.
//   zarno-windowbench export DATABASE STATEMENT OUTPUT
//       runs the statement, then exports it as Create JavaScript File does;
//       prints the time the export took.
//
// Peak memory is measured from outside, with /usr/bin/time (bench/window_bench.sh).
#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/resultmodel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/workbench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

// Answers the export's file dialog with the given name; nothing else is asked.
class BenchDialogs : public Dialogs
{
public:
    QString output;
    bool openFile(QWidget *, FileDialogState &) override { return false; }
    bool saveFile(QWidget *, FileDialogState &state) override
    {
        state.fileName = output;
        return true;
    }
    void showError(QWidget *, const QString &message) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
    }
    void showInformation(QWidget *, const QString &) override {}
    bool askYesNo(QWidget *, const QString &) override { return true; }
};

double residentMiB()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Handles events until `done` holds; false after a minute. It sleeps between
// looks, as the event loop does, so the threads being timed get the CPU.
template <typename Done> bool waitFor(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QTest::qWait(1);
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || (args[1] == "export" && args.size() < 5)) {
        std::fprintf(stderr, "usage: zarno-windowbench grid|export DATABASE STATEMENT [OUTPUT]\n");
        return 2;
    }
    const bool exporting = args[1] == "export";
    QTemporaryDir settingsDir;
    BenchDialogs dialogs;
    if (exporting)
        dialogs.output = args[4];
    MainWindow window(settingsDir.filePath("settings.ini"), &dialogs);
    window.show();
    auto *sqlPage = window.findChild<SqlPage *>("sqlPage");
    auto *tablePage = window.findChild<TablePage *>("tablePage");
    auto *workbench = window.findChild<Workbench *>("workbench");
    QTableView *grid = tablePage->grid();
    auto *model = qobject_cast<ResultModel *>(tablePage->model());
    // The start's schema read of the demo database, which the window once
    // did before it was shown, is over before the clock starts.
    waitFor([&] { return !workbench->isReadingSchema(); });
    QCoreApplication::processEvents();
    const double idle = residentMiB();

    QElapsedTimer clock;
    clock.start();
    sqlPage->setDatabase(args[2]);
    sqlPage->setStatement(args[3]);
    emit sqlPage->runRequested();
    const bool opened = waitFor([&] { return !workbench->isRunning(); }) && workbench->hasResult();
    if (!opened) {
        std::fprintf(stderr, "run failed: %s\n", qPrintable(window.statusBar()->currentMessage()));
        return 1;
    }
    const int rows = model->rowCount();
    if (!waitFor([&] { return rows == 0 || !model->index(0, 0).data().toString().isEmpty(); }))
        return 1;
    const double firstRows = double(clock.nsecsElapsed()) / 1e6;

    if (exporting) {
        // The export starts once the grid has read everything, as after a
        // user has looked at the result; it then has the connection alone.
        waitFor([&] { return model->isComplete(); });
        clock.restart();
        emit tablePage->exportRequested();
        waitFor([&] { return !workbench->isExporting(); });
        std::printf("export_s %.3f\n", double(clock.nsecsElapsed()) / 1e9);
        return 0;
    }

    QElapsedTimer jump;
    jump.start();
    grid->setFocus();
    grid->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    const QModelIndex last = model->index(rows - 1, 0);
    // Shown: the view has the row in sight and the model gives its text.
    if (!waitFor([&] {
            return grid->viewport()->rect().intersects(grid->visualRect(last)) &&
                   !last.data().toString().isEmpty();
        }))
        return 1;
    const double lastRow = double(clock.nsecsElapsed()) / 1e6;
    const double afterJump = double(jump.nsecsElapsed()) / 1e6;
    const double atLast = residentMiB();
    waitFor([&] { return model->isComplete(); });
    const double allRead = residentMiB();

    // Closing the result: what Run SQL does with a statement that fails.
    sqlPage->setStatement("SELECT * FROM no_such_table_at_all");
    emit sqlPage->runRequested();
    waitFor([&] { return !workbench->isRunning(); });
    QCoreApplication::processEvents();
    const double closed = residentMiB();

    std::printf("rows %d first_rows_ms %.1f last_row_ms %.1f last_row_after_jump_ms %.1f "
                "rss_idle_mib %.1f rss_at_last_row_mib %.1f rss_all_read_mib %.1f "
                "rss_closed_mib %.1f\n",
                rows, firstRows, lastRow, afterJump, idle, atLast, allRead, closed);
    return 0;
}
