// The main window's construction, its settings and its close.
#include "app/form1.h"

#include "app/form2.h"
#include "app/icons.h"
#include "app/pages.h"
#include "app/resultmodel.h"
#include "settings/inifile.h"
#include "settings/windowsettings.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

// With no dialogs given, the form builds and owns a WidgetDialogs; a given one is only used
// through m_dialogs, and m_ownDialogs stays null.
Form1::Form1(const QString &settingsPath, Dialogs *dialogs, QWidget *parent)
    : QMainWindow(parent), m_settingsPath(settingsPath),
      m_ownDialogs(dialogs ? nullptr : std::make_unique<WidgetDialogs>()),
      m_dialogs(dialogs ? dialogs : m_ownDialogs.get()), m_format(CellFormat::system())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zarno - 1.0"));
    setWindowIcon(windowIcon());
    // The designed geometry is set before FormCreate, which hands the current position and width
    // to the settings loader as defaults.
    move(kDesignedLeft, kDesignedTop);
    resize(kDesignedWidth, kDesignedHeight);

    createPages();
    createMenu();

    // These states live as long as the window, so each remembers its last file name and filter
    // between showings; FormCreate fills in the names from the settings and FormClose writes them
    // back.
    OpenDialog1.title = QStringLiteral("Open");
    OpenDialog1.filters = {QStringLiteral(".sql (*.sql)"), QStringLiteral(".txt (*.txt)"),
                           QStringLiteral("*.all (*)")};
    SaveDialog1.title = QStringLiteral("Save");
    // A name typed without a suffix in the Save dialog gets ".SQL".
    SaveDialog1.defaultSuffix = QStringLiteral("SQL");
    SaveDialog1.filters = {QStringLiteral("*.sql (*.sql)"), QStringLiteral("*.txt (*.txt)"),
                           QStringLiteral("*.all (*)")};
    SaveDialog2.defaultSuffix = QStringLiteral("js");
    SaveDialog2.filters = {QStringLiteral("JavaScript File (*.js)"), QStringLiteral("*.all (*)")};
    m_databaseDialog.title = QStringLiteral("Open SQLite Database");
    m_databaseDialog.filters = {QStringLiteral("SQLite database (*.sqlite *.sqlite3 *.db)"),
                                QStringLiteral("*.all (*)")};

    // A failed restore is shown, and the window starts with what it has.
    guarded([this] { FormCreate(); });
    // Form2 is built after the settings are restored; the About menu item shows it.
    m_form2 = new Form2(this);
}

Form1::~Form1()
{
    // The grid's cursor belongs to the dataset's connection: drop it first.
    DataSource1->clear();
}

void Form1::createPages()
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    PageControl1 = new QTabWidget(Panel1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new TablePage(PageControl1);
    TabSheet2 = new SqlPage(PageControl1);
    TabSheet3 = new InfoPage(PageControl1);
    PageControl1->addTab(TabSheet1, QStringLiteral("Table"));
    PageControl1->addTab(TabSheet2, QStringLiteral("SQL Statement"));
    PageControl1->addTab(TabSheet3, QStringLiteral("Info"));
    auto *layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);
    setCentralWidget(Panel1);

    // The model is owned by the window. The failure lambda reads StatusBar1 when the signal
    // arrives, not when it is connected.
    DataSource1 = new ResultModel(this);
    TabSheet1->DBGrid1->setModel(DataSource1);
    connect(DataSource1, &ResultModel::fetchFailed, this,
            [this](const QString &message) { StatusBar1->showMessage(message); });

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);

    // Every button handler goes through connectClick, so an exception it throws becomes an error
    // box.
    connectClick(TabSheet2->SpeedButton1, &Form1::SpeedButton1Click);
    connectClick(TabSheet2->SpeedButton2, &Form1::SpeedButton2Click);
    connectClick(TabSheet2->SpeedButton3, &Form1::SpeedButton3Click);
    connectClick(TabSheet1->SpeedButton4, &Form1::SpeedButton4Click);
    connectClick(TabSheet2->SpeedButton5, &Form1::SpeedButton5Click);
}

void Form1::createMenu()
{
    About1 = menuBar()->addMenu(QStringLiteral("About"));
    About1->setObjectName(QStringLiteral("About1"));
    Zarno101 = About1->addAction(QStringLiteral("Zarno 1.0"));
    Zarno101->setObjectName(QStringLiteral("Zarno101"));
    // The menu handler is guarded in the same way as the buttons.
    connect(Zarno101, &QAction::triggered, this, [this] { guarded([this] { Zarno101Click(); }); });
}

void Form1::connectClick(QAbstractButton *button, void (Form1::*handler)())
{
    // The member pointer is captured by value, so one helper serves every button.
    connect(button, &QAbstractButton::clicked, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
}

// Runs `handler` and returns true when it finishes; a std::exception is caught, its what() text
// shown in the error box, and false returned. Exceptions of other types are not caught here.
bool Form1::guarded(const std::function<void()> &handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        m_dialogs->showError(this, QString::fromUtf8(e.what()));
    }
    return false;
}

void Form1::FormCreate()
{
    WindowSettings defaults;
    defaults.left = x();
    defaults.top = y();
    defaults.width = width();
    const IniFile ini(m_settingsPath);
    const WindowSettings s = loadWindowSettings(ini, defaults);
    TabSheet2->Memo1->setPlainText(s.statement);
    move(s.left, s.top);
    // Only the width is restored; the height stays the designed one.
    resize(s.width, height());
    SaveDialog2.fileName = s.exportFile;
    SaveDialog1.fileName = s.sqlSaveFile;
    OpenDialog1.fileName = s.sqlOpenFile;
    // The recent databases fill the list first, then the last database is put in the edit field,
    // so it shows even when it is not one of the items.
    TabSheet2->ComboBox1->addItems(s.recentDatabases);
    TabSheet2->ComboBox1->setEditText(s.database);
}

void Form1::FormClose()
{
    WindowSettings s;
    s.statement = TabSheet2->Memo1->toPlainText();
    s.left = x();
    s.top = y();
    s.width = width();
    s.exportFile = SaveDialog2.fileName;
    s.sqlSaveFile = SaveDialog1.fileName;
    s.sqlOpenFile = OpenDialog1.fileName;
    s.database = TabSheet2->ComboBox1->currentText();
    s.recentDatabases = recentDatabases();
    // The settings are written here; a throw from the write reaches closeEvent's guard, which
    // keeps the window open.
    IniFile ini(m_settingsPath);
    saveWindowSettings(ini, s);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // A failed write keeps the window open, so the user can fix the file and
    // close again without losing the statement.
    if (guarded([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void Form1::Zarno101Click()
{
    // Runs Form2 modally; this returns once it is closed.
    m_form2->exec();
}
