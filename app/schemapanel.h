// The schema panel beside the statement editor: the database's tables and
// views, each expandable to its columns and their declared types.
//
// It only shows what query/ read; double-clicking a name asks for it to be
// inserted, and the context menu's "Show rows" asks for the table's rows.
// When there is no list to show, the panel says why in its place, whole and
// wrapped to its width, with a button that asks for the tables again.
//
// A new list keeps what the user had open: the items expanded, the current
// one and the item at the top of the view stay, where the new list has them.
#pragma once

#include "query/schema.h"

#include <QSet>
#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;

class SchemaPanel : public QTreeWidget
{
    Q_OBJECT

public:
    explicit SchemaPanel(QWidget *parent = nullptr);

    // Shows `tables`; the tables of a schema other than the default one are
    // listed under their schema's name.
    void setTables(const std::vector<SchemaTable> &tables);
    // Shows why the tables could not be read (`message`, whole) in place of
    // the list, with "Try again".
    void showProblem(const QString &message);
    // Shows why the tables are not read yet, with a button that reads them.
    void showNotRead(const QString &reason);
    // Says that the tables are being read.
    void showReading();

    // What the panel says in place of the list; empty while the list shows.
    QString noticeText() const;

    // The menu for `item`; null when it offers nothing. Public so the menu
    // can be checked without a mouse.
    std::unique_ptr<QMenu> createContextMenu(QTreeWidgetItem *item);

signals:
    // `text` is a table's or column's name, quoted as a statement needs it.
    void insertRequested(const QString &text);
    // `table` is written as a statement names it, with its schema if needed.
    void showRowsRequested(const QString &table);
    // The notice's button: read the tables (again).
    void readRequested();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void chooseItem(QTreeWidgetItem *item);
    // Empties the list, noting first what of it was open.
    void clearList();
    // Shows `text` in place of the list; `button` is the button's caption,
    // none when empty.
    void showNotice(const QString &text, const QString &button);
    // The item's names from the top of the tree down to it.
    static QStringList pathOf(const QTreeWidgetItem *item);
    QTreeWidgetItem *itemAtPath(const QStringList &path) const;

    QScrollArea *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    QPushButton *m_noticeButton = nullptr;
    bool m_showsList = false; // the tree holds tables (possibly none)
    // What was open in the last list, for the next one.
    QSet<QStringList> m_expanded;
    QStringList m_current;
    QStringList m_top;
};
