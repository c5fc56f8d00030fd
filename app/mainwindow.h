// The main window: three pages over the workbench's result, the status line,
// menu, and the settings kept between runs.
//
// For a reader who comes from the form's design, its component and handler
// names map to these:
//
//   Form1              MainWindow            Form2         AboutDialog
//   FormCreate         readSettings()        FormClose     writeSettings()
//   Query1             m_workbench           DataSource1   m_resultModel
//   PageControl1       m_pages               MainMenu1     menuBar()
//   TabSheet1 "Table"  m_tablePage           DBGrid1, ProgressBar1: TablePage
//   TabSheet2 "SQL Statement" m_sqlPage      Memo1, ToolBar2: SqlPage
//   TabSheet3 "Info"   m_infoPage            Label2, Label4: InfoPage::setCounts()
//   StatusBar1         statusBar()           Panel1, Panel2: (none; Qt lays out)
//   SpeedButton1Click  openStatementFile()   OpenDialog1   m_openDialog
//   SpeedButton2Click  saveStatementFile()   SaveDialog1   m_saveDialog
//   SpeedButton3Click  runStatement()        SaveDialog2   m_exportDialog
//   SpeedButton4Click  exportResult()        About1        m_aboutMenu
//   Zarno101Click      showAbout()           Zarno101      m_aboutAction
//
// The database box and its "…" button (browseDatabaseFile()) and the schema
// panel (refreshSchema(), showRows()) are this program's own. Settings stay in section "Form1" of
// settings.ini: that name is data that existing files hold.
//
// Every handler runs through guarded(), the one place where a failure
// becomes the error box.
//
// The window owns no database work: the Workbench (control/workbench.h) owns
// the dataset, the run, the grid's loading, the schema reads and the export,
// all off this thread, and the window only hands it commands and shows its
// signals. The Stop button on the status line, Stop SQL (what Run SQL is
// while a statement runs), the Cancel button beside the progress bar, and
// Escape end the work. While it works, the commands that would change what
// it reads are off.
//
// Its parts carry object names for a test that looks them up: "workbench",
// "sqlPage", "tablePage", "infoPage", "aboutDialog" and "aboutAction".
#pragma once

#include "app/dialogs.h"
#include "app/sqlfile.h"
#include "settings/recentdatabases.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <functional>
#include <memory>

class AboutDialog;
class InfoPage;
class QLabel;
class QShortcut;
class QTimer;
class QToolButton;
class LoginPrompt;
class QAction;
class QMenu;
class QTabWidget;
class ResultModel;
class SqlPage;
class TablePage;
class Workbench;
struct RunReport;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // `settingsPath` is the settings file; `dialogs` answers every dialog
    // (not owned; null means the real ones).
    explicit MainWindow(const QString &settingsPath, Dialogs *dialogs = nullptr,
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // Where a server's login is asked for; not owned. A run on another
    // thread asks it through the user-interface thread.
    void setLoginPrompt(LoginPrompt *prompt);

    // What `zarno DATABASE` and `zarno FILE.sql` ask for at start-up; a
    // failure goes to the error box. openDatabase() puts the database string
    // in the Database box as if typed; loadStatementFile() loads the file into
    // the editor as Open SQL does.
    void openDatabase(const QString &database);
    void loadStatementFile(const QString &path);

    static constexpr int kDesignedLeft = 191;
    static constexpr int kDesignedTop = 119;
    static constexpr int kDesignedWidth = 544;
    static constexpr int kDesignedHeight = 375;
    // The editor's text on a first start, so that Run SQL shows something.
    static constexpr const char *kFirstStatement = "SELECT * FROM customers";

signals:
    // A run has ended: opened, failed or stopped.
    void statementFinished();
    // An export has ended: written, failed or cancelled.
    void exportFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void createPages();
    void createMenu();
    void createFileDialogs();
    // Connects `signal` of `sender` to `handler`, run through guarded().
    template <typename Sender, typename Signal>
    void connectGuarded(Sender *sender, Signal signal, void (MainWindow::*handler)());
    // Runs `handler`; a failure goes to the error box. True when it succeeded.
    bool guarded(const std::function<void()> &handler);

    void readSettings();
    // Moves and sizes the window (height as it is), fitted to the screen.
    void placeOnScreen(int left, int top, int width);
    // Once the window manager has framed the window: fits the frame, title
    // bar included, into the screen's available area.
    void fitFrameOnScreen();
    void writeSettings();
    void openStatementFile();
    void saveStatementFile();
    void runStatement();
    void exportResult();
    void browseDatabaseFile();
    void showAbout();
    void showRows(const QString &table);
    // Asks for the schema of the database in the database box, after the
    // box changed (a run reads it itself); the panel fills when it comes.
    void refreshSchema();
    // The status line and the SQL page after a run: counts, or the failure.
    void showRun(const RunReport &report);
    void reportFailure(const QString &message, int position);
    void showSchemaFailure(const QString &problem);

    // Wires the views to the workbench's news.
    void createWorkControls();
    void showRunning();
    void showExportFinished(bool cancelled, const QString &path, const QString &failure);
    // What Stop, Cancel and Escape do: stops the statement that runs, or
    // cancels the export.
    void stopWork();
    // Turns the commands off while a run or an export works, and back on.
    void updateCommands();

    std::string databaseString() const;

    QString m_settingsPath;
    // The settings file was read at start, or was not there: only then does
    // closing write it.
    bool m_settingsRead = false;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs *m_dialogs;
    Workbench *m_workbench = nullptr;
    // How the last SQL file was read, so that saving it gives back its bytes.
    SqlFileEncoding m_sqlEncoding = SqlFileEncoding::Utf8;
    RecentDatabases m_recentDatabases;

    QTabWidget *m_pages = nullptr;
    TablePage *m_tablePage = nullptr;
    SqlPage *m_sqlPage = nullptr;
    InfoPage *m_infoPage = nullptr;
    QMenu *m_aboutMenu = nullptr;
    QAction *m_aboutAction = nullptr;
    // The grid's model, over the rows the workbench's loader reads.
    ResultModel *m_resultModel = nullptr;
    AboutDialog *m_aboutDialog = nullptr;
    bool m_frameFitted = false; // fitFrameOnScreen() ran once the frame was known

    FileDialogState m_openDialog;
    FileDialogState m_saveDialog;
    FileDialogState m_exportDialog;
    FileDialogState m_databaseDialog;

    QElapsedTimer m_runClock;
    QElapsedTimer m_exportClock;
    qint64 m_exportRecords = 0;    // the rows the export writes, once it knows them
    QTimer *m_runTicker = nullptr; // updates "Running…" with the time taken
    QToolButton *m_stopButton = nullptr;
    // "Loading rows…" while the grid's loader reads a result: until then the
    // run's transaction is still open on the database.
    QLabel *m_loadingLabel = nullptr;
    QShortcut *m_stopShortcut = nullptr; // Escape
    // The database was chosen since the last run: a schema read that fails
    // (a refused login) is said as a failed run is, since nothing else would
    // say it. After a run the run's own report stands.
    bool m_reportSchemaFailure = false;
};
