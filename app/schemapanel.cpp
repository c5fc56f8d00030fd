// Filling the schema tree and answering its clicks.
#include "app/schemapanel.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

namespace {

// What an item stands for, kept on its first column.
constexpr int kInsertRole = Qt::UserRole;    // the text a double-click inserts
constexpr int kTableRole = Qt::UserRole + 1; // a table's qualified name, tables only

QString text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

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
    setToolTip(QStringLiteral("Double-click a name to insert it; right-click a table to show its "
                              "rows"));
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { chooseItem(item); });
}

void SchemaPanel::setTables(const std::vector<SchemaTable> &tables)
{
    clear();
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
        tableItem->setData(0, kInsertRole, text(qualifiedName(table)));
        tableItem->setData(0, kTableRole, text(qualifiedName(table)));
        for (const SchemaColumn &column : table.columns) {
            auto *columnItem =
                new QTreeWidgetItem(tableItem, {text(column.name), text(column.type)});
            columnItem->setData(0, kInsertRole, text(quotedIdentifier(column.name, table.quote)));
        }
    }
}

void SchemaPanel::showProblem(const QString &message)
{
    clear();
    auto *item = new QTreeWidgetItem(this, {message});
    item->setToolTip(0, message);
    item->setFlags(Qt::NoItemFlags);
}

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
    if (std::unique_ptr<QMenu> menu = createContextMenu(itemAt(event->pos())))
        menu->exec(event->globalPos());
}

void SchemaPanel::chooseItem(QTreeWidgetItem *item)
{
    const QVariant insert = item ? item->data(0, kInsertRole) : QVariant();
    if (!insert.isNull())
        emit insertRequested(insert.toString());
}
