// The schema panel beside the statement editor: the database's tables and
// views, each expandable to its columns and their declared types.
//
// It only shows what query/ read; double-clicking a name asks for it to be
// inserted, and the context menu's "Show rows" asks for the table's rows.
#pragma once

#include "query/schema.h"

#include <QTreeWidget>

#include <memory>
#include <vector>

class QMenu;

class SchemaPanel : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SchemaPanel(QWidget *parent = nullptr);

    // Shows `tables`; the tables of a schema other than the default one are
    // listed under their schema's name.
    void setTables(const std::vector<SchemaTable> &tables);
    // Shows `message` (why the tables could not be read) in place of a list.
    void showProblem(const QString &message);

    // The menu for `item`; null when it offers nothing. Public so the menu
    // can be checked without a mouse.
    std::unique_ptr<QMenu> createContextMenu(QTreeWidgetItem *item);

signals:
    // `text` is a table's or column's name, quoted as a statement needs it.
    void insertRequested(const QString &text);
    // `table` is written as a statement names it, with its schema if needed.
    void showRowsRequested(const QString &table);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void chooseItem(QTreeWidgetItem *item);
};
