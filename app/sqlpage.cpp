// Building the SQL page and reading its fields.
#include "app/sqlpage.h"

#include "app/pagehelpers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

SqlPage::SqlPage(QWidget *parent) : QWidget(parent)
{
    m_editor = new QPlainTextEdit(this);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto *toolBar = new QToolBar(this);
    auto *open = createToolButton(this, QStringLiteral("Open SQL"), QStringLiteral("Open SQL File"),
                                  IconKind::OpenSql, true);
    auto *save = createToolButton(this, QStringLiteral("Save SQL"), QStringLiteral("Save SQL File"),
                                  IconKind::SaveSql, true);
    auto *run = createToolButton(this, QStringLiteral("Run SQL"), QStringLiteral("Run SQL"),
                                 IconKind::RunSql, true);
    for (QToolButton *button : {open, save, run}) {
        button->setMinimumWidth(80);
        toolBar->addWidget(button);
    }
    connect(open, &QToolButton::clicked, this, &SqlPage::openRequested);
    connect(save, &QToolButton::clicked, this, &SqlPage::saveRequested);
    connect(run, &QToolButton::clicked, this, &SqlPage::runRequested);

    toolBar->addSeparator();
    auto *label = new QLabel(QStringLiteral("Database:"), this);
    label->setContentsMargins(4, 0, 4, 0);
    m_database = new QComboBox(this);
    m_database->setEditable(true);
    m_database->setInsertPolicy(QComboBox::NoInsert);
    m_database->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_database->setMinimumContentsLength(12);
    m_database->lineEdit()->setPlaceholderText(QStringLiteral("demo database"));
    m_database->setToolTip(QStringLiteral("Database: an SQLite file, a PostgreSQL address, "
                                          "or empty for the demo database"));
    label->setBuddy(m_database);
    auto *browse = createToolButton(this, QString(), QStringLiteral("Open SQLite Database"),
                                    IconKind::Browse, true);
    browse->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(browse, &QToolButton::clicked, this, &SqlPage::browseRequested);
    m_commands = {open, run, m_database, browse};
    toolBar->addWidget(label);
    toolBar->addWidget(m_database);
    toolBar->addWidget(browse);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_editor, 1);
    layout->addWidget(toolBar);
    setFocusProxy(m_editor);
}

QString SqlPage::statement() const
{
    return m_editor->toPlainText();
}

void SqlPage::setStatement(const QString &text)
{
    m_editor->setPlainText(text);
}

QString SqlPage::database() const
{
    return m_database->currentText();
}

void SqlPage::setDatabase(const QString &database)
{
    m_database->setEditText(database);
}

void SqlPage::setRecentDatabases(const QStringList &databases)
{
    const QString typed = m_database->currentText();
    m_database->clear();
    m_database->addItems(databases);
    m_database->setEditText(typed);
}

QStringList SqlPage::recentDatabases() const
{
    QStringList list;
    for (int i = 0; i < m_database->count(); ++i)
        list << m_database->itemText(i);
    return list;
}

void SqlPage::setCommandsEnabled(bool enabled)
{
    for (QWidget *command : m_commands)
        command->setEnabled(enabled);
}
