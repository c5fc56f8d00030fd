// The three pages of the main window's page control. Each builds its own
// components; the main window's handlers act on them directly, so the
// components are public and carry the names the handlers use.
#pragma once

#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableView;
class QToolBar;
class QToolButton;

// "Table": the export button, the data grid and the progress bar.
class TablePage : public QWidget
{
    Q_OBJECT

public:
    explicit TablePage(QWidget *parent = nullptr);

    QToolBar *ToolBar3;
    QToolButton *SpeedButton4; // "Create JavaScript File"
    QTableView *DBGrid1;
    QProgressBar *ProgressBar1;
};

// "SQL Statement": the editor and, below it, the statement's toolbar with the
// database it runs against.
class SqlPage : public QWidget
{
    Q_OBJECT

public:
    explicit SqlPage(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1;
    QToolBar *ToolBar2;
    QToolButton *SpeedButton1; // "Open SQL"
    QToolButton *SpeedButton2; // "Save SQL"
    QToolButton *SpeedButton3; // "Run SQL"
    QLabel *Label5;            // "Database:"
    QComboBox *ComboBox1;      // the database string and recent ones
    QToolButton *SpeedButton5; // opens an SQLite file
};

// "Info": the field and row counts of the last export.
class InfoPage : public QWidget
{
    Q_OBJECT

public:
    explicit InfoPage(QWidget *parent = nullptr);

    QGroupBox *GroupBox1;
    QLabel *Label1;
    QLabel *Label2; // fields
    QLabel *Label3;
    QLabel *Label4; // rows
};
