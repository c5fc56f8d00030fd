// Building the pages of the main window.
#include "app/pages.h"

#include "app/icons.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression and later found by that name.
template <typename T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Builds a named toolbar button with its caption beside its icon; a flat one shows its frame only
// under the mouse.
QToolButton *speedButton(QWidget *parent, const char *name, const QString &caption,
                         const QString &hint, IconKind icon, bool flat)
{
    auto *button = named(new QToolButton(parent), name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(buttonIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(flat);
    return button;
}

// A named label placed at (x, y) in its parent with no layout, and sized to its text once when
// built.
QLabel *label(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *l = named(new QLabel(text, parent), name);
    l->move(x, y);
    l->adjustSize();
    return l;
}

} // namespace

// The export button's toolbar sits above the grid and the progress bar below it, in a margin-free
// column where the grid takes every spare pixel.
TablePage::TablePage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet1"));
    ToolBar3 = named(new QToolBar(this), "ToolBar3");
    SpeedButton4 = speedButton(this, "SpeedButton4", QStringLiteral("Create JavaScript File"),
                               QStringLiteral("Create JavaScript File"), IconKind::Export, false);
    // The designed size, grown where the platform's font needs more room.
    SpeedButton4->setMinimumSize(140, 25);
    ToolBar3->addWidget(SpeedButton4);

    DBGrid1 = named(new QTableView(this), "DBGrid1");
    // The grid is read-only and selects one whole row at a time.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are one font line plus 4 pixels: a font 16 pixels high gives 20-pixel rows.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
    DBGrid1->verticalHeader()->hide();

    ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
    // The bar starts empty on a 0 to 100 scale with no text, and its fixed 16-pixel height leaves
    // all other room to the grid.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(16);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ToolBar3);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(ProgressBar1);
}

// The editor fills the page, with the file buttons and the database box in one toolbar under it.
SqlPage::SqlPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet2"));
    Memo1 = named(new QPlainTextEdit(this), "Memo1");
    // Lines wrap at the editor's width, so a horizontal scroll bar is never needed.
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    ToolBar2 = named(new QToolBar(this), "ToolBar2");
    SpeedButton1 = speedButton(this, "SpeedButton1", QStringLiteral("Open SQL"),
                               QStringLiteral("Open SQL File"), IconKind::OpenSql, true);
    SpeedButton2 = speedButton(this, "SpeedButton2", QStringLiteral("Save SQL"),
                               QStringLiteral("Save SQL File"), IconKind::SaveSql, true);
    SpeedButton3 = speedButton(this, "SpeedButton3", QStringLiteral("Run SQL"),
                               QStringLiteral("Run SQL"), IconKind::RunSql, true);
    for (QToolButton *button : {SpeedButton1, SpeedButton2, SpeedButton3}) {
        // Each of the three buttons is at least 80 pixels wide, whatever its caption's length.
        button->setMinimumWidth(80);
        ToolBar2->addWidget(button);
    }

    ToolBar2->addSeparator();
    Label5 = named(new QLabel(QStringLiteral("Database:"), this), "Label5");
    Label5->setContentsMargins(4, 0, 4, 0);
    ComboBox1 = named(new QComboBox(this), "ComboBox1");
    ComboBox1->setEditable(true);
    // What the user types stays in the edit field; Enter does not add it as a new list entry.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // The box takes whatever width the toolbar has left, but never less than room for 12
    // characters.
    ComboBox1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ComboBox1->setMinimumContentsLength(12);
    ComboBox1->lineEdit()->setPlaceholderText(QStringLiteral("demo database"));
    ComboBox1->setToolTip(QStringLiteral("Database: an SQLite file, a PostgreSQL address, "
                                         "or empty for the demo database"));
    SpeedButton5 = speedButton(this, "SpeedButton5", QString(),
                               QStringLiteral("Open SQLite Database"), IconKind::Browse, true);
    // The browse button shows only its icon; its tooltip says what it does.
    SpeedButton5->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar2->addWidget(Label5);
    ToolBar2->addWidget(ComboBox1);
    ToolBar2->addWidget(SpeedButton5);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Memo1, 1);
    layout->addWidget(ToolBar2);
}

InfoPage::InfoPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheet3"));
    GroupBox1 = named(new QGroupBox(QStringLiteral(" Number of "), this), "GroupBox1");
    GroupBox1->setGeometry(8, 16, 185, 81);
    Label1 = label(GroupBox1, "Label1", QStringLiteral("Fields:"), 8, 24);
    Label2 = label(GroupBox1, "Label2", QStringLiteral("0"), 48, 24);
    Label3 = label(GroupBox1, "Label3", QStringLiteral("Rows:"), 8, 40);
    Label4 = label(GroupBox1, "Label4", QStringLiteral("0"), 48, 40);
    // The counts can grow past the label's first size.
    for (QLabel *value : {Label2, Label4})
        value->setMinimumWidth(120);
}
