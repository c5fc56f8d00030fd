// The main window: three pages over one query dataset, the status line, the
// menu, and the settings kept between runs.
//
// Handlers keep the names of the events they answer (SpeedButton3Click is
// "Run SQL" pressed). Every handler runs through guarded(), the one place
// where a failure becomes the error box.
#pragma once

#include "app/dialogs.h"
#include "export/celltext.h"
#include "query/querydataset.h"
#include "query/sqlfile.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class Form2;
class InfoPage;
class LoginPrompt;
class QAbstractButton;
class QAction;
class QMenu;
class QStatusBar;
class QTabWidget;
class ResultModel;
class SqlPage;
class TablePage;

class Form1 : public QMainWindow
{
    Q_OBJECT

public:
    // `settingsPath` is the settings file; `dialogs` answers every dialog
    // (not owned; null means the real ones).
    explicit Form1(const QString &settingsPath, Dialogs *dialogs = nullptr,
                   QWidget *parent = nullptr);
    ~Form1() override;

    // Where a server's login is asked for; not owned.
    void setLoginPrompt(LoginPrompt *prompt) { Query1.setLoginPrompt(prompt); }

    QueryDataset &dataset() { return Query1; }
    Form2 *aboutBox() const { return m_form2; }

    static constexpr int kDesignedLeft = 191;
    static constexpr int kDesignedTop = 119;
    static constexpr int kDesignedWidth = 544;
    static constexpr int kDesignedHeight = 375;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createPages();
    void createMenu();
    void connectClick(QAbstractButton *button, void (Form1::*handler)());
    // Runs `handler`; a failure goes to the error box. True when it succeeded.
    bool guarded(const std::function<void()> &handler);

    void FormCreate();
    void FormClose();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void Zarno101Click();

    std::string databaseString() const;
    void fitColumns();
    void rememberDatabase(const QString &database);
    QStringList recentDatabases() const;
    void setProgress(int percent);

    QString m_settingsPath;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs *m_dialogs;
    QueryDataset Query1;
    CellFormat m_format;
    // How the last SQL file was read, so that saving it gives back its bytes.
    SqlFileEncoding m_sqlEncoding = SqlFileEncoding::Utf8;

    QWidget *Panel1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    TablePage *TabSheet1 = nullptr;
    SqlPage *TabSheet2 = nullptr;
    InfoPage *TabSheet3 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QMenu *About1 = nullptr;
    QAction *Zarno101 = nullptr;
    // The grid's model; holds a cursor of Query1's, so it is emptied before
    // the dataset closes.
    ResultModel *DataSource1 = nullptr;
    Form2 *m_form2 = nullptr;

    FileDialogState OpenDialog1;
    FileDialogState SaveDialog1;
    FileDialogState SaveDialog2;
    FileDialogState m_databaseDialog;
};
