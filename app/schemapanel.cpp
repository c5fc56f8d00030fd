// Filling the schema tree and answering its clicks.
#include "app/schemapanel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace {

// What an item stands for, kept on its first column.
constexpr int kInsertRole = Qt::UserRole;    // the text a double-click inserts
// Only table items carry it, so createContextMenu offers nothing for schema and column items.
constexpr int kTableRole = Qt::UserRole + 1; // a table's qualified name, tables only

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

QString listHint()
{
    return QStringLiteral("Double-click a name to insert it; right-click a table to show its "
                          "rows");
}

} // namespace

// The tree always has two columns, name and type; a table's type cell is "view" for views and
// empty otherwise.
SchemaPanel::SchemaPanel(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Table"), QStringLiteral("Type")});
    // The panel is narrow beside the editor: a type is short and read
    // whole, so its column takes what it needs and a long name is elided.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTip(listHint());
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { chooseItem(item); });

    // The notice lies over the list's area, scrolled when a long message
    // does not fit the panel.
    m_notice = new QScrollArea(viewport());
    m_notice->setFrameShape(QFrame::NoFrame);
    m_notice->setWidgetResizable(true);
    m_notice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget(m_notice);
    m_noticeText = new QLabel(content);
    m_noticeText->setObjectName(QStringLiteral("schemaNotice"));
    m_noticeText->setWordWrap(true);
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_noticeText->setForegroundRole(QPalette::Text);
    m_noticeButton = new QPushButton(content);
    m_noticeButton->setObjectName(QStringLiteral("schemaNoticeButton"));
    // The notice's button does nothing itself; the owner answers readRequested.
    connect(m_noticeButton, &QPushButton::clicked, this, &SchemaPanel::readRequested);
    auto *layout = new QVBoxLayout(content);
    layout->addWidget(m_noticeText);
    layout->addWidget(m_noticeButton, 0, Qt::AlignLeft);
    layout->addStretch(1);
    m_notice->setWidget(content);
    m_notice->hide();
}

bool SchemaPanel::viewportEvent(QEvent *event)
{
    // Also while the tree is being built, before the notice is.
    if (event->type() == QEvent::Resize && m_notice)
        m_notice->setGeometry(viewport()->rect());
    return QTreeWidget::viewportEvent(event);
}

// A null item gives an empty path; a column "id" of table "t" under schema "s" gives ["s", "t",
// "id"].
QStringList SchemaPanel::pathOf(const QTreeWidgetItem *item)
{
    QStringList path;
    for (; item; item = item->parent())
        path.prepend(item->text(0));
    return path;
}

// Matches first-column texts level by level, taking the first match among equal names. An empty
// path, or one the tree no longer has, gives null, and nothing is restored from it.
QTreeWidgetItem *SchemaPanel::itemAtPath(const QStringList &path) const
{
    QTreeWidgetItem *found = nullptr;
    for (const QString &name : path) {
        const int count = found ? found->childCount() : topLevelItemCount();
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < count && !next; ++i) {
            QTreeWidgetItem *item = found ? found->child(i) : topLevelItem(i);
            if (item->text(0) == name)
                next = item;
        }
        if (!next)
            return nullptr;
        found = next;
    }
    return found;
}

// Notes the open state only while a list shows, so a notice that follows another notice keeps what
// the last list had open instead of recording an empty tree.
void SchemaPanel::clearList()
{
    if (m_showsList) {
        m_expanded.clear();
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            if ((*it)->isExpanded())
                m_expanded.insert(pathOf(*it));
        m_current = pathOf(currentItem());
        // The item at the viewport's top-left corner is the first row in view.
        m_top = pathOf(itemAt(0, 0));
    }
    m_showsList = false;
    clear();
}

// The list is emptied under the notice, and the hint goes, since it speaks of the list.
void SchemaPanel::showNotice(const QString &text, const QString &button)
{
    clearList();
    setToolTip(QString());
    m_noticeText->setText(text);
    m_noticeButton->setText(button);
    // An empty caption hides the button, as showReading needs.
    m_noticeButton->setVisible(!button.isEmpty());
    // Placed here too, since the viewport may not have been resized since the notice last showed.
    m_notice->setGeometry(viewport()->rect());
    m_notice->show();
}

QString SchemaPanel::noticeText() const
{
    return m_notice->isHidden() ? QString() : m_noticeText->text();
}

// Tables are grouped under a schema item only while consecutive tables share a schema, so a schema
// whose tables are not together in `tables` gets a second item.
void SchemaPanel::setTables(const std::vector<SchemaTable> &tables)
{
    clearList();
    m_notice->hide();
    setToolTip(listHint());
    QTreeWidgetItem *schemaItem = nullptr;
    for (const SchemaTable &table : tables) {
        QTreeWidgetItem *parent = nullptr;
        if (table.needsSchema) {
            if (!schemaItem || schemaItem->text(0) != text(table.schema)) {
                schemaItem = new QTreeWidgetItem(this, {text(table.schema)});
                schemaItem->setData(0, kInsertRole,
                                    text(quotedIdentifier(table.schema, table.quote)));
            }
            parent = schemaItem;
        }
        const QStringList captions = {text(table.name),
                                      table.isView ? QStringLiteral("view") : QString()};
        auto *tableItem =
            parent ? new QTreeWidgetItem(parent, captions) : new QTreeWidgetItem(this, captions);
        // A table inserts the same qualified name that "Show rows" sends.
        tableItem->setData(0, kInsertRole, text(qualifiedName(table)));
        tableItem->setData(0, kTableRole, text(qualifiedName(table)));
        for (const SchemaColumn &column : table.columns) {
            auto *columnItem =
                new QTreeWidgetItem(tableItem, {text(column.name), text(column.type)});
            columnItem->setData(0, kInsertRole, text(quotedIdentifier(column.name, table.quote)));
        }
    }
    // Set before restoring, so that the next clearList records this list's state.
    m_showsList = true;
    // What was open stays open where the new list has it.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if (m_expanded.contains(pathOf(*it)))
            (*it)->setExpanded(true);
    if (QTreeWidgetItem *current = itemAtPath(m_current))
        setCurrentItem(current);
    // With no remembered top item in the new list, the view starts at its top.
    if (QTreeWidgetItem *top = itemAtPath(m_top))
        scrollToItem(top, QAbstractItemView::PositionAtTop);
    else
        scrollToTop();
}

void SchemaPanel::showProblem(const QString &message)
{
    showNotice(QStringLiteral("The tables could not be read:\n") + message,
               QStringLiteral("Try a&gain"));
}

void SchemaPanel::showNotRead(const QString &reason)
{
    showNotice(reason, QStringLiteral("R&ead the tables"));
}

void SchemaPanel::showReading()
{
    // No button while the read runs.
    showNotice(QStringLiteral("Reading the tables…"), QString());
}

// The menu's actions capture `item` itself, so the menu must not be used after the tree is
// rebuilt; the caller owns the menu.
std::unique_ptr<QMenu> SchemaPanel::createContextMenu(QTreeWidgetItem *item)
{
    if (!item || item->data(0, kTableRole).isNull())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    const QString table = item->data(0, kTableRole).toString();
    connect(menu->addAction(QStringLiteral("&Show rows")), &QAction::triggered, this,
            [this, table] { emit showRowsRequested(table); });
    connect(menu->addAction(QStringLiteral("&Insert name")), &QAction::triggered, this,
            [this, item] { chooseItem(item); });
    return menu;
}

void SchemaPanel::contextMenuEvent(QContextMenuEvent *event)
{
    // exec runs the menu to its end, and the menu is deleted when this scope ends.
    if (std::unique_ptr<QMenu> menu = createContextMenu(itemAt(event->pos())))
        menu->exec(event->globalPos());
}

void SchemaPanel::chooseItem(QTreeWidgetItem *item)
{
    // A null item, or one without insert text, emits nothing.
    const QVariant insert = item ? item->data(0, kInsertRole) : QVariant();
    if (!insert.isNull())
        emit insertRequested(insert.toString());
}
