// The main window's construction, its settings and its close.
#include "app/mainwindow.h"

#include "app/aboutdialog.h"
#include "app/icons.h"
#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "app/uithreadlogin.h"
#include "export/exportrun.h"
#include "query/queryrun.h"
#include "settings/inifile.h"
#include "settings/windowsettings.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

#include <exception>

MainWindow::MainWindow(const QString &settingsPath, Dialogs *dialogs, QWidget *parent)
    : QMainWindow(parent), m_settingsPath(settingsPath),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<WidgetDialogs>()),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get()), m_format(CellFormat::system()),
      m_loginPrompt(std::make_shared<UiThreadLoginPrompt>())
{
    setWindowTitle(QStringLiteral("Zarno - 1.0"));
    setWindowIcon(windowIcon());
    move(kDesignedLeft, kDesignedTop);
    resize(kDesignedWidth, kDesignedHeight);

    createPages();
    createMenu();
    createFileDialogs();
    createWorkControls();

    // A failed restore is shown, and the window starts with what it has.
    guarded([this] { readSettings(); });
    m_aboutDialog = new AboutDialog(this);
}

MainWindow::~MainWindow()
{
    // An export reads the dataset: it ends first. A run still going is left
    // to end on its own, and its login question goes nowhere.
    m_export.reset();
    m_run.reset();
    m_loginPrompt->setTarget(nullptr);
    // The grid's cursor belongs to the dataset's connection: drop it first.
    m_resultModel->clear();
}

void MainWindow::setLoginPrompt(LoginPrompt *prompt)
{
    m_loginPrompt->setTarget(prompt);
}

void MainWindow::createPages()
{
    m_pages = new QTabWidget(this);
    m_tablePage = new TablePage(m_pages);
    m_sqlPage = new SqlPage(m_pages);
    m_infoPage = new InfoPage(m_pages);
    m_pages->addTab(m_tablePage, QStringLiteral("Table"));
    m_pages->addTab(m_sqlPage, QStringLiteral("SQL Statement"));
    m_pages->addTab(m_infoPage, QStringLiteral("Info"));
    setCentralWidget(m_pages);

    m_resultModel = new ResultModel(this);
    m_tablePage->setModel(m_resultModel);
    connect(m_resultModel, &ResultModel::fetchFailed, this,
            [this](const QString &message) { statusBar()->showMessage(message); });
    connect(m_tablePage, &TablePage::cancelRequested, this, &MainWindow::stopWork);
    statusBar()->setSizeGripEnabled(false);

    connectGuarded(m_sqlPage, &SqlPage::openRequested, &MainWindow::openStatementFile);
    connectGuarded(m_sqlPage, &SqlPage::saveRequested, &MainWindow::saveStatementFile);
    connectGuarded(m_sqlPage, &SqlPage::runRequested, &MainWindow::runStatement);
    connectGuarded(m_sqlPage, &SqlPage::browseRequested, &MainWindow::browseDatabaseFile);
    connectGuarded(m_tablePage, &TablePage::exportRequested, &MainWindow::exportJavaScript);
}

void MainWindow::createMenu()
{
    m_aboutMenu = menuBar()->addMenu(QStringLiteral("About"));
    m_aboutAction = m_aboutMenu->addAction(QStringLiteral("Zarno 1.0"));
    connectGuarded(m_aboutAction, &QAction::triggered, &MainWindow::showAbout);
}

void MainWindow::createFileDialogs()
{
    m_openDialog.title = QStringLiteral("Open");
    m_openDialog.filters = {QStringLiteral(".sql (*.sql)"), QStringLiteral(".txt (*.txt)"),
                            QStringLiteral("*.all (*)")};
    m_saveDialog.title = QStringLiteral("Save");
    m_saveDialog.defaultSuffix = QStringLiteral("SQL");
    m_saveDialog.filters = {QStringLiteral("*.sql (*.sql)"), QStringLiteral("*.txt (*.txt)"),
                            QStringLiteral("*.all (*)")};
    m_exportDialog.defaultSuffix = QStringLiteral("js");
    m_exportDialog.filters = {QStringLiteral("JavaScript File (*.js)"),
                              QStringLiteral("*.all (*)")};
    m_databaseDialog.title = QStringLiteral("Open SQLite Database");
    m_databaseDialog.filters = {QStringLiteral("SQLite database (*.sqlite *.sqlite3 *.db)"),
                                QStringLiteral("*.all (*)")};
}

template <typename Sender, typename Signal>
void MainWindow::connectGuarded(Sender *sender, Signal signal, void (MainWindow::*handler)())
{
    connect(sender, signal, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

bool MainWindow::guarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        m_dialogs->showError(this, QString::fromUtf8(e.what()));
    }
    return false;
}

void MainWindow::readSettings()
{
    WindowSettings defaults;
    defaults.left = x();
    defaults.top = y();
    defaults.width = width();
    const IniFile ini(m_settingsPath);
    const WindowSettings s = loadWindowSettings(ini, defaults);
    m_sqlPage->setStatement(s.statement);
    move(s.left, s.top);
    resize(s.width, height());
    m_exportDialog.fileName = s.exportFile;
    m_saveDialog.fileName = s.sqlSaveFile;
    m_openDialog.fileName = s.sqlOpenFile;
    m_recentDatabases = RecentDatabases(s.recentDatabases);
    m_sqlPage->setRecentDatabases(m_recentDatabases.entries());
    m_sqlPage->setDatabase(s.database);
}

void MainWindow::writeSettings()
{
    WindowSettings s;
    s.statement = m_sqlPage->statement();
    s.left = x();
    s.top = y();
    s.width = width();
    s.exportFile = m_exportDialog.fileName;
    s.sqlSaveFile = m_saveDialog.fileName;
    s.sqlOpenFile = m_openDialog.fileName;
    s.database = m_sqlPage->database();
    s.recentDatabases = m_recentDatabases.entries();
    IniFile ini(m_settingsPath);
    saveWindowSettings(ini, s);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_export) {
        if (!m_dialogs->askYesNo(this, QStringLiteral("The JavaScript file is still being "
                                                      "written. Stop the export and close?"))) {
            event->ignore();
            return;
        }
        m_export->cancel();
        finishExport();
    }
    // A failed write keeps the window open, so the user can fix the file and
    // close again without losing the statement.
    if (guarded([this] { writeSettings(); }))
        event->accept();
    else
        event->ignore();
}

void MainWindow::showAbout()
{
    m_aboutDialog->exec();
}
