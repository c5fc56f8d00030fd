// The main window's construction, its settings and its close.
#include "app/mainwindow.h"

#include "app/aboutdialog.h"
#include "app/icons.h"
#include "app/infopage.h"
#include "app/resultmodel.h"
#include "app/sqlpage.h"
#include "app/tablepage.h"
#include "control/exportchoice.h"
#include "control/workbench.h"
#include "settings/inifile.h"
#include "settings/windowplacement.h"
#include "settings/windowsettings.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>

#include <exception>

MainWindow::MainWindow(const QString &settingsPath, Dialogs *dialogs, QWidget *parent)
    : QMainWindow(parent), m_settingsPath(settingsPath),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<WidgetDialogs>()),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get()), m_workbench(new Workbench(this))
{
    m_workbench->setObjectName(QStringLiteral("workbench"));
    setWindowTitle(QStringLiteral("Zarno - 1.0"));
    setWindowIcon(programIcon());
    move(kDesignedLeft, kDesignedTop);
    resize(kDesignedWidth, kDesignedHeight);

    createPages();
    createMenu();
    createFileDialogs();
    createWorkControls();

    // A failed restore is shown, and the window starts with what it has.
    guarded([this] { readSettings(); });
    m_aboutDialog = new AboutDialog(this);
    m_aboutDialog->setObjectName(QStringLiteral("aboutDialog"));
    // An SQLite file's tables are there at once; a server waits for the first
    // run or a change of database, so that starting never asks for a login.
    // Not refreshSchema(): no one chose this database just now, so a failure
    // shows in the panel alone.
    m_workbench->openDatabase(databaseString());
}

MainWindow::~MainWindow()
{
    // The pages go after this body; what they say on their way (a database
    // box that loses its focus) must not reach a workbench that is gone.
    disconnect(m_sqlPage, nullptr, this, nullptr);
    disconnect(m_tablePage, nullptr, this, nullptr);
    // The work ends (or is left to end on its own) before the views go.
    delete m_workbench;
    m_resultModel->clear();
}

void MainWindow::setLoginPrompt(LoginPrompt *prompt)
{
    m_workbench->setLoginPrompt(prompt);
}

void MainWindow::createPages()
{
    m_pages = new QTabWidget(this);
    m_tablePage = new TablePage(m_pages);
    m_tablePage->setObjectName(QStringLiteral("tablePage"));
    m_sqlPage = new SqlPage(m_pages);
    m_sqlPage->setObjectName(QStringLiteral("sqlPage"));
    m_infoPage = new InfoPage(m_pages);
    m_infoPage->setObjectName(QStringLiteral("infoPage"));
    m_pages->addTab(m_tablePage, QStringLiteral("&Table"));
    m_pages->addTab(m_sqlPage, QStringLiteral("SQL State&ment"));
    m_pages->addTab(m_infoPage, QStringLiteral("&Info"));
    setCentralWidget(m_pages);

    // One result, shown on the Table page and under the SQL page's editor.
    m_resultModel = new ResultModel(this);
    m_tablePage->setModel(m_resultModel);
    m_sqlPage->setResultModel(m_resultModel);
    connect(m_resultModel, &ResultModel::fetchFailed, this, [this](const QString &message) {
        statusBar()->showMessage(message);
        statusBar()->setToolTip(message);
    });
    connect(m_tablePage, &TablePage::cancelRequested, this, &MainWindow::stopWork);
    connect(m_sqlPage, &SqlPage::stopRequested, this, &MainWindow::stopWork);
    statusBar()->setSizeGripEnabled(false);

    connectGuarded(m_sqlPage, &SqlPage::openRequested, &MainWindow::openStatementFile);
    connectGuarded(m_sqlPage, &SqlPage::saveRequested, &MainWindow::saveStatementFile);
    connectGuarded(m_sqlPage, &SqlPage::runRequested, &MainWindow::runStatement);
    connectGuarded(m_sqlPage, &SqlPage::browseRequested, &MainWindow::browseDatabaseFile);
    connectGuarded(m_tablePage, &TablePage::exportRequested, &MainWindow::exportResult);
    connect(m_sqlPage, &SqlPage::databaseChanged, this, [this] { refreshSchema(); });
    connect(m_sqlPage, &SqlPage::showRowsRequested, this,
            [this](const QString &table) { guarded([this, table] { showRows(table); }); });
}

void MainWindow::createMenu()
{
    m_aboutMenu = menuBar()->addMenu(QStringLiteral("&About"));
    m_aboutAction = m_aboutMenu->addAction(QStringLiteral("&Zarno 1.0"));
    m_aboutAction->setObjectName(QStringLiteral("aboutAction"));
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
    // The file type chosen picks the format (see control/exportchoice.h).
    m_exportDialog.filters = exportFileTypes();
    m_exportDialog.suffixForFilter = exportSuffix;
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
    if (!QFileInfo::exists(m_settingsPath))
        defaults.statement = QString::fromLatin1(kFirstStatement);
    defaults.left = x();
    defaults.top = y();
    defaults.width = width();
    const IniFile ini(m_settingsPath);
    const WindowSettings s = loadWindowSettings(ini, defaults);
    m_settingsRead = true;
    m_sqlPage->setStatement(s.statement);
    placeOnScreen(s.left, s.top, s.width);
    m_exportDialog.fileName = s.exportFile;
    m_exportDialog.selectedFilter = exportFileTypeNamed(s.exportFileType);
    m_tablePage->setFieldNames(s.exportFieldNames);
    m_tablePage->setPrefix(s.exportPrefix);
    m_tablePage->setIsoValues(s.exportIsoValues);
    m_saveDialog.fileName = s.sqlSaveFile;
    m_openDialog.fileName = s.sqlOpenFile;
    m_recentDatabases = RecentDatabases(s.recentDatabases);
    m_sqlPage->setRecentDatabases(m_recentDatabases.entries());
    m_sqlPage->setDatabase(s.database);
    m_sqlPage->setResultSplit(s.sqlSplit);
}

void MainWindow::placeOnScreen(int left, int top, int width)
{
    // The screen that holds the stored top-left corner, else the primary one.
    QScreen *target = QGuiApplication::screenAt(QPoint(left, top));
    if (!target)
        target = screen();
    const QRect available = target ? target->availableGeometry() : QRect();
    const QRect fitted = fittedToScreen(left, top, width, height(), available);
    move(fitted.topLeft());
    resize(fitted.size());
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // The frame's size is known only once the window manager has framed the
    // window, which moves it; fit once then, so the title bar stays on screen.
    if (!m_frameFitted && frameGeometry() != geometry()) {
        m_frameFitted = true;
        fitFrameOnScreen();
    }
}

void MainWindow::fitFrameOnScreen()
{
    if (!screen() || isMaximized() || isFullScreen())
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QRect fitted = fittedToScreen(frame.x(), frame.y(), frame.width(), frame.height(),
                                        screen()->availableGeometry());
    if (fitted == frame)
        return;
    move(fitted.topLeft());
    resize(fitted.width() - (frame.width() - client.width()),
           fitted.height() - (frame.height() - client.height()));
}

void MainWindow::writeSettings()
{
    WindowSettings s;
    s.statement = m_sqlPage->statement();
    s.left = x();
    s.top = y();
    s.width = width();
    s.exportFile = m_exportDialog.fileName;
    s.exportFileType = exportFileTypeName(m_exportDialog.selectedFilter);
    s.exportFieldNames = m_tablePage->fieldNames();
    s.exportPrefix = m_tablePage->prefix();
    s.exportIsoValues = m_tablePage->isoValues();
    s.sqlSaveFile = m_saveDialog.fileName;
    s.sqlOpenFile = m_openDialog.fileName;
    s.database = m_sqlPage->database();
    s.recentDatabases = m_recentDatabases.entries();
    s.sqlSplit = m_sqlPage->resultSplit();
    IniFile ini(m_settingsPath);
    saveWindowSettings(ini, s);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_workbench->isExporting()) {
        if (!m_dialogs->askYesNo(this, QStringLiteral("The export file is still being "
                                                      "written. Stop the export and close?"))) {
            event->ignore();
            return;
        }
        m_workbench->cancelExportNow();
    }
    // A failed write keeps the window open, so the user can fix the file and
    // close again without losing the statement. A file that could not be read
    // at start (already reported) is left as it is: writing the designed
    // values over it would lose every setting in it.
    if (!m_settingsRead || guarded([this] { writeSettings(); })) {
        // Whatever login the connection holds goes with it.
        m_resultModel->clear();
        m_workbench->disconnect();
        event->accept();
    } else
        event->ignore();
}

void MainWindow::showAbout()
{
    m_aboutDialog->exec();
}
