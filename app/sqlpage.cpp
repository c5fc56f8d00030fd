// Building the SQL page and reading its fields.
#include "app/sqlpage.h"

#include "app/contrast.h"
#include "app/pagehelpers.h"
#include "app/resultgrid.h"
#include "app/runbutton.h"
#include "app/schemapanel.h"
#include "app/sqlhighlighter.h"
#include "query/databasestring.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The least the database box shrinks to; it takes all the width the row has.
constexpr int kDatabaseChars = 12;
// How the editor and the result grid share the height at first.
constexpr int kEditorShare = 2;
// With shares of 2 and 3, the editor gets two fifths of the height and the grid three fifths, both
// at first and when the height changes.
constexpr int kGridShare = 3;

// The failure strip's text and background: dark red on pale red under a
// light theme, light red on dark red under a dark one, both from the editor's
// base so they sit with the theme, and the text at least 4.5:1.
std::pair<QColor, QColor> failureColours(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    // A base whose relative luminance is under this threshold counts as a dark theme.
    const bool dark = relativeLuminance(base) < 0.18;
    // Red is mixed into the editor's base, more of it under a dark theme, so the strip is tinted
    // red yet still matches the theme.
    const QColor background = mixedColour(base, QColor(0xd0, 0, 0), dark ? 0.30 : 0.12);
    const QColor text = dark ? QColor(0xff, 0xb4, 0xb4) : QColor(0x9b, 0, 0);
    return {withContrast(text, background), background};
}

} // namespace

SqlPage::SqlPage(QWidget *parent) : QWidget(parent)
{
    m_editor = new QPlainTextEdit(this);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The highlighter starts from the editor's palette; from then on, applyColours passes it the
    // page's palette.
    m_highlighter = new SqlHighlighter(m_editor->document(), m_editor->palette());
    // A mark belongs to the text it was made for.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { markPosition(-1); });

    m_failure = new QLabel(this);
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setContentsMargins(4, 2, 4, 2);
    // The strip uses the WindowText and Window roles, which applyColours sets in the strip's own
    // palette. autoFillBackground is what makes the Window colour actually get painted.
    m_failure->setForegroundRole(QPalette::WindowText);
    m_failure->setBackgroundRole(QPalette::Window);
    m_failure->setAutoFillBackground(true);
    // applyColours runs before createDatabaseRow has built m_browse, which is why applyColours
    // checks m_browse before using it.
    applyColours();
    // The strip stays hidden until showFailure.
    m_failure->hide();

    auto *editorPane = new QWidget(this);
    auto *editorLayout = new QVBoxLayout(editorPane);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    editorLayout->setSpacing(0);
    editorLayout->addWidget(m_editor, 1);
    editorLayout->addWidget(m_failure);

    m_schema = new SchemaPanel(this);
    connect(m_schema, &SchemaPanel::insertRequested, this, &SqlPage::insertAtCursor);
    connect(m_schema, &SchemaPanel::showRowsRequested, this, &SqlPage::showRowsRequested);

    m_grid = new ResultGrid(this);
    m_grid->setObjectName(QStringLiteral("sqlResultGrid"));
    m_resultSplit = new QSplitter(Qt::Vertical, this);
    m_resultSplit->setObjectName(QStringLiteral("resultSplitter"));
    m_resultSplit->addWidget(editorPane);
    m_resultSplit->addWidget(m_grid);
    m_resultSplit->setStretchFactor(0, kEditorShare);
    m_resultSplit->setStretchFactor(1, kGridShare);
    // Starting sizes in the same 2:3 ratio as the stretch factors.
    m_resultSplit->setSizes({kEditorShare * 100, kGridShare * 100});
    // Neither pane can be dragged down to nothing.
    m_resultSplit->setChildrenCollapsible(false);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_resultSplit);
    splitter->addWidget(m_schema);
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createDatabaseRow());
    layout->addWidget(splitter, 1);
    layout->addWidget(createToolBar());
    // Focusing the page puts the keyboard focus in the editor.
    setFocusProxy(m_editor);

    // Ctrl+Enter and F5 run, as in other database tools, while this page is
    // shown (a shortcut of a hidden widget does not fire).
    auto *run = new QAction(this);
    // Qt::Key_Return is the main Enter key and Qt::Key_Enter the keypad's, so both run.
    run->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return),
                       QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::Key_F5)});
    // WindowShortcut makes the keys work wherever the focus is in the window, not only in the
    // editor.
    run->setShortcutContext(Qt::WindowShortcut);
    addAction(run);
    connect(run, &QAction::triggered, this, &SqlPage::runRequested);
}

QWidget *SqlPage::createDatabaseRow()
{
    auto *row = new QWidget(this);
    auto *label = new QLabel(QStringLiteral("&Database:"), row);
    m_database = new QComboBox(row);
    m_database->setEditable(true);
    // Typed text is never added to the list; the list comes only from setRecentDatabases.
    m_database->setInsertPolicy(QComboBox::NoInsert);
    m_database->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A long entry must not widen the box (and squeeze the page); the list
    // that drops down grows to its longest entry instead.
    m_database->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_database->setMinimumContentsLength(kDatabaseChars);
    m_database->lineEdit()->setPlaceholderText(QStringLiteral("demo database"));
    m_database->setToolTip(QStringLiteral("Database: an SQLite file, a PostgreSQL, MariaDB or "
                                          "MySQL address, odbc: and an ODBC connection string, "
                                          "or empty for the demo database"));
    label->setBuddy(m_database);
    // databaseChanged is emitted only when database() differs from the last confirmed value. So
    // Enter followed by leaving the box emits it once, and confirming the same text again emits
    // nothing.
    const auto confirm = [this] {
        if (database() != m_confirmedDatabase) {
            m_confirmedDatabase = database();
            emit databaseChanged();
        }
    };
    connect(m_database, &QComboBox::textActivated, this, confirm);
    connect(m_database->lineEdit(), &QLineEdit::editingFinished, this, confirm);
    // The caption is not shown beside the image; it carries the Alt key.
    m_browse = createToolButton(row, QStringLiteral("&Browse…"),
                                QStringLiteral("Open SQLite Database"), IconKind::Browse, true);
    m_browse->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_browse->setIcon(buttonIcon(IconKind::Browse, palette()));
    connect(m_browse, &QToolButton::clicked, this, &SqlPage::browseRequested);
    // m_commands holds the widgets that setCommandsEnabled switches on and off.
    m_commands << m_database << m_browse;

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 2, 2);
    layout->addWidget(label);
    layout->addWidget(m_database, 1);
    layout->addWidget(m_browse);
    return row;
}

QWidget *SqlPage::createToolBar()
{
    auto *toolBar = new QToolBar(this);
    auto *open = createToolButton(this, QStringLiteral("&Open SQL"),
                                  QStringLiteral("Open SQL File"), IconKind::OpenSql, true);
    auto *save = createToolButton(this, QStringLiteral("&Save SQL"),
                                  QStringLiteral("Save SQL File"), IconKind::SaveSql, true);
    m_run = new RunButton(this);
    for (QToolButton *button : {open, save}) {
        button->setMinimumWidth(80);
        toolBar->addWidget(button);
    }
    toolBar->addWidget(m_run);
    connect(open, &QToolButton::clicked, this, &SqlPage::openRequested);
    connect(save, &QToolButton::clicked, this, &SqlPage::saveRequested);
    connect(m_run, &RunButton::runRequested, this, &SqlPage::runRequested);
    connect(m_run, &RunButton::stopRequested, this, &SqlPage::stopRequested);
    // Save SQL is left out of m_commands, so the statement can still be saved while a statement
    // runs.
    m_commands << open;
    return toolBar;
}

QString SqlPage::statement() const
{
    return m_editor->toPlainText();
}

void SqlPage::setStatement(const QString &text)
{
    m_editor->setPlainText(text);
}

void SqlPage::replaceStatement(const QString &text)
{
    // The select and the insert form one edit block, so a single undo brings back the whole
    // previous text.
    QTextCursor cursor(m_editor->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.endEditBlock();
    // After the insert, the cursor sits at the end of the new text, and the editor's cursor is
    // moved there.
    m_editor->setTextCursor(cursor);
}

void SqlPage::insertAtCursor(const QString &text)
{
    m_editor->insertPlainText(text);
    m_editor->setFocus();
}

int SqlPage::cursorPosition() const
{
    return m_editor->textCursor().position();
}

QString SqlPage::database() const
{
    const QString text = m_database->currentText();
    // The stored full string is given only while the box shows exactly its redacted form. Any edit
    // to the box falls back to the typed text.
    return !m_givenDatabase.isEmpty() && text == m_givenShown ? m_givenDatabase : text;
}

void SqlPage::setDatabase(const QString &database)
{
    const QString shown = QString::fromStdString(redactedDatabase(database.toStdString()));
    // When redaction changes nothing, no hidden string is kept and database() simply returns the
    // box's text.
    m_givenDatabase = shown == database ? QString() : database;
    m_givenShown = shown;
    m_database->setEditText(shown);
    // Set by the program, not typed: the caller reads the schema itself.
    m_confirmedDatabase = database;
}

void SqlPage::setRecentDatabases(const QStringList &databases)
{
    // clear() also empties the edit text, so the typed text is saved here and put back afterwards.
    const QString typed = m_database->currentText();
    m_database->clear();
    m_database->addItems(databases);
    m_database->setEditText(typed);
    int widest = 0;
    for (const QString &entry : databases)
        widest = std::max(widest, m_database->fontMetrics().horizontalAdvance(entry));
    // Only the drop-down list is widened: to the widest entry, plus two average characters and the
    // width of a scroll bar. The box itself keeps its small minimum.
    m_database->view()->setMinimumWidth(
        widest + 2 * m_database->fontMetrics().averageCharWidth() +
        m_database->view()->verticalScrollBar()->sizeHint().width());
}

QStringList SqlPage::recentDatabases() const
{
    QStringList list;
    for (int i = 0; i < m_database->count(); ++i)
        list << m_database->itemText(i);
    return list;
}

void SqlPage::showFailure(const QString &message, int position)
{
    m_failure->setText(message);
    m_failure->show();
    markPosition(position);
    if (position >= 0) {
        QTextCursor cursor = m_editor->textCursor();
        // characterCount() also counts the paragraph separator at the end, so the last valid
        // cursor position is characterCount() minus 1. For "abc", a position of 10 becomes 3.
        cursor.setPosition(std::min(position, int(m_editor->document()->characterCount()) - 1));
        m_editor->setTextCursor(cursor);
        m_editor->setFocus();
    }
}

void SqlPage::clearFailure()
{
    m_failure->clear();
    m_failure->hide();
    markPosition(-1);
}

void SqlPage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // m_failure starts null, so a palette change that arrives before the constructor has built it
    // is ignored. m_highlighter is created before m_failure, so both exist once this check passes.
    if (event->type() == QEvent::PaletteChange && m_failure)
        applyColours();
}

void SqlPage::applyColours()
{
    // The page's own palette: the editor inherits it, but is told of a change
    // only after the page.
    m_highlighter->setPalette(palette());
    // Both colours are worked out from the page's palette, then set on a copy of the strip's own
    // palette.
    const auto [text, background] = failureColours(palette());
    QPalette strip = m_failure->palette();
    strip.setColor(QPalette::WindowText, text);
    strip.setColor(QPalette::Window, background);
    m_failure->setPalette(strip);
    // Null on the first call, from the constructor; createDatabaseRow gives the button its first
    // icon.
    if (m_browse)
        m_browse->setIcon(buttonIcon(IconKind::Browse, palette()));
}

QString SqlPage::failureText() const
{
    // A hidden strip reports no message, even if it still holds text.
    return m_failure->isHidden() ? QString() : m_failure->text();
}

void SqlPage::markPosition(int position)
{
    // The last valid cursor position: characterCount() includes the end-of-document separator.
    const int last = int(m_editor->document()->characterCount()) - 1;
    m_markedPosition = position < 0 ? -1 : std::min(position, last);
    QList<QTextEdit::ExtraSelection> marks;
    if (m_markedPosition >= 0) {
        // The word that starts there, or at least one character.
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_editor->document());
        mark.cursor.setPosition(m_markedPosition);
        // If the position is on a space or at the end of a word, EndOfWord selects nothing, and a
        // single character is taken instead.
        mark.cursor.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        if (!mark.cursor.hasSelection())
            mark.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        mark.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        mark.format.setUnderlineColor(Qt::red);
        mark.format.setBackground(QColor(255, 0, 0, 60));
        marks << mark;
    }
    // An empty list removes any earlier mark.
    m_editor->setExtraSelections(marks);
}

void SqlPage::setCommandsEnabled(bool enabled)
{
    // Kept so that updateRunButton can weigh it together with the running state.
    m_commandsEnabled = enabled;
    for (QWidget *command : m_commands)
        command->setEnabled(enabled);
    updateRunButton();
}

void SqlPage::setRunning(bool running)
{
    m_run->setRunning(running);
    updateRunButton();
}

void SqlPage::updateRunButton()
{
    // Enabled while commands are allowed or while a statement runs, so Stop SQL can always be
    // clicked.
    m_run->setEnabled(m_commandsEnabled || m_run->isRunning());
}

void SqlPage::setResultModel(ResultModel *model)
{
    m_grid->setResultModel(model);
}

QList<int> SqlPage::resultSplit() const
{
    // A page never shown has no heights of its own yet: it keeps what it
    // was asked for (nothing, for the designed split).
    return m_shown ? m_resultSplit->sizes() : m_askedSplit;
}

void SqlPage::setResultSplit(const QList<int> &heights)
{
    // A list that is not two positive heights is ignored, and the earlier heights stay.
    if (heights.size() != 2 || heights[0] <= 0 || heights[1] <= 0)
        return;
    // Kept so that resultSplit() can report it until the page is shown.
    m_askedSplit = heights;
    m_resultSplit->setSizes(heights);
}

void SqlPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // From now on, resultSplit() reads the splitter's own sizes.
    m_shown = true;
}
