// The "SQL Statement" page: the database the statement runs against at the
// top, the statement editor over the result grid (a splitter between them)
// with the database's tables beside both, and the statement's toolbar at the
// bottom, whose Run SQL turns into Stop SQL while the statement runs.
//
// The page owns its widgets; the main window reads and sets the statement
// and the database through this interface and answers the page's requests.
#pragma once

#include "query/schema.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QSplitter;
class QToolButton;
class ResultGrid;
class ResultModel;
class RunButton;
class SchemaPanel;
class SqlHighlighter;

class SqlPage : public QWidget
{
    Q_OBJECT

public:
    explicit SqlPage(QWidget *parent = nullptr);

    // The editor's whole text, line breaks as LF.
    QString statement() const;
    void setStatement(const QString &text);
    // Replaces the whole text as one edit the user can undo (Ctrl+Z brings
    // the text before back), unlike setStatement(), which starts afresh.
    void replaceStatement(const QString &text);
    // Puts `text` at the editor's cursor, as if typed.
    void insertAtCursor(const QString &text);
    int cursorPosition() const;

    // The database box's text as typed (empty means the demo database), or
    // the string setDatabase() was given while the box still shows it.
    QString database() const;
    // Shows `database` in the box without whatever password it holds (the
    // program's start argument may hold one); database() still gives the
    // whole string until the box's text is changed.
    void setDatabase(const QString &database);
    // Replaces the box's list, keeping the text typed in it.
    void setRecentDatabases(const QStringList &databases);
    QStringList recentDatabases() const;

    // The schema panel beside the editor.
    SchemaPanel *schemaPanel() const { return m_schema; }

    // The result grid under the editor, over `model` (not owned), the model
    // the Table page shows.
    void setResultModel(ResultModel *model);
    ResultGrid *resultGrid() const { return m_grid; }
    // The heights of the editor and the grid; setResultSplit() takes what
    // resultSplit() gave (fitted to the page's height), and ignores a list
    // that is not two positive heights.
    QList<int> resultSplit() const;
    void setResultSplit(const QList<int> &heights);

    // Shows a failed run's whole message under the editor; when `position`
    // (a character index into the statement) is not -1, the editor's cursor
    // goes there and the spot is marked. Stays until clearFailure().
    void showFailure(const QString &message, int position);
    void clearFailure();
    // The message shown under the editor; empty when none.
    QString failureText() const;
    // Where the marked spot starts, or -1.
    int markedPosition() const { return m_markedPosition; }

    // Off while a statement runs or an export writes: Open SQL, Run SQL and
    // the database box would change what the work reads. Run SQL stays on
    // while it is Stop SQL.
    void setCommandsEnabled(bool enabled);
    // While a statement runs, Run SQL is Stop SQL.
    void setRunning(bool running);

signals:
    void openRequested();   // "Open SQL"
    void saveRequested();   // "Save SQL"
    void runRequested();    // "Run SQL", Ctrl+Enter or F5
    void stopRequested();   // "Stop SQL", what Run SQL is while a statement runs
    void browseRequested(); // the database box's "…" button
    // The database box holds a different database, confirmed by Enter,
    // leaving the box or choosing from its list.
    void databaseChanged();
    // "Show rows" on a table of the schema panel.
    void showRowsRequested(const QString &table);

protected:
    // A changed theme recolours the statement, the failure strip and the
    // Browse button's dots.
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createDatabaseRow();
    void applyColours();
    QWidget *createToolBar();
    void updateRunButton();
    void markPosition(int position);

    QPlainTextEdit *m_editor;
    SqlHighlighter *m_highlighter = nullptr;
    QLabel *m_failure = nullptr;
    QComboBox *m_database;
    QToolButton *m_browse = nullptr;
    SchemaPanel *m_schema;
    ResultGrid *m_grid;
    QSplitter *m_resultSplit;
    // The heights asked for, which stand until the page is first shown and
    // the splitter has heights of its own.
    QList<int> m_askedSplit;
    bool m_shown = false;
    RunButton *m_run = nullptr;
    bool m_commandsEnabled = true;
    QString m_confirmedDatabase; // database() when databaseChanged() was last due
    QString m_givenDatabase;     // a string set with a password, which the box does not show
    QString m_givenShown;        // what the box shows of it
    int m_markedPosition = -1;
    QList<QWidget *> m_commands;
};
