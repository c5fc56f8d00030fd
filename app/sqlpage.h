// The "SQL Statement" page: the statement editor and, below it, the
// statement's toolbar with the database the statement runs against.
//
// The page owns its widgets; the main window reads and sets the statement
// and the database through this interface and answers the page's requests.
#pragma once

#include <QWidget>

class QComboBox;
class QPlainTextEdit;

class SqlPage : public QWidget
{
    Q_OBJECT

public:
    explicit SqlPage(QWidget *parent = nullptr);

    // The editor's whole text, line breaks as LF.
    QString statement() const;
    void setStatement(const QString &text);

    // The database box's text as typed (empty means the demo database).
    QString database() const;
    void setDatabase(const QString &database);
    // Replaces the box's list, keeping the text typed in it.
    void setRecentDatabases(const QStringList &databases);
    QStringList recentDatabases() const;

    // Off while a statement runs or an export writes: Open SQL, Run SQL and
    // the database box would change what the work reads.
    void setCommandsEnabled(bool enabled);

signals:
    void openRequested();   // "Open SQL"
    void saveRequested();   // "Save SQL"
    void runRequested();    // "Run SQL"
    void browseRequested(); // the database box's "…" button

private:
    QPlainTextEdit *m_editor;
    QComboBox *m_database;
    QList<QWidget *> m_commands;
};
