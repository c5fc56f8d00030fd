// Building the Table page.
#include "app/tablepage.h"

#include "app/cellviewer.h"
#include "app/gridcopy.h"
#include "app/pagehelpers.h"
#include "app/resultmodel.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TablePage::TablePage(QWidget *parent) : QWidget(parent)
{
    auto *toolBar = new QToolBar(this);
    m_exportButton =
        createToolButton(this, QStringLiteral("Create &JavaScript File"),
                         QStringLiteral("Create JavaScript File"), IconKind::Export, false);
    // The designed size, grown where the platform's font needs more room.
    m_exportButton->setMinimumSize(140, 25);
    toolBar->addWidget(m_exportButton);
    connect(m_exportButton, &QToolButton::clicked, this, &TablePage::exportRequested);

    // The .js file's options; the other formats always carry field names,
    // typed values and ISO dates.
    toolBar->addSeparator();
    m_fieldNames = new QCheckBox(QStringLiteral("Field &names"), toolBar);
    m_fieldNames->setObjectName(QStringLiteral("fieldNamesBox"));
    m_fieldNames->setToolTip(
        QStringLiteral("JavaScript file: an array of the field names after var recs"));
    toolBar->addWidget(m_fieldNames);
    auto *prefixLabel = new QLabel(QStringLiteral(" Pr&efix:"), toolBar);
    m_prefix = new QLineEdit(toolBar);
    m_prefix->setObjectName(QStringLiteral("prefixEdit"));
    m_prefix->setToolTip(QStringLiteral(
        "JavaScript file: put before every variable name (fields, recs, names, record0, ...), "
        "so that several files live in one page; a letter, '_' or '$' first, then also digits"));
    // About ten digits wide, whatever the font.
    m_prefix->setFixedWidth(m_prefix->fontMetrics().horizontalAdvance(QStringLiteral("0")) * 10);
    prefixLabel->setBuddy(m_prefix);
    toolBar->addWidget(prefixLabel);
    toolBar->addWidget(m_prefix);
    auto *gap = new QWidget(toolBar);
    gap->setFixedWidth(6);
    toolBar->addWidget(gap);
    m_isoValues = new QCheckBox(QStringLiteral("ISO &values"), toolBar);
    m_isoValues->setObjectName(QStringLiteral("isoValuesBox"));
    m_isoValues->setToolTip(
        QStringLiteral("JavaScript file: dates, times and timestamps in ISO 8601 "
                       "(2024-03-05T14:07:09), numbers with '.' whatever the region"));
    toolBar->addWidget(m_isoValues);

    m_grid = new QTableView(this);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Fixed row heights: with a million rows the view must not measure each.
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is the font's height plus 4 pixels.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    // Row numbers from 1, as the cell viewer's title counts them.
    m_grid->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *copyAction = new QAction(QStringLiteral("Copy"), m_grid);
    copyAction->setShortcut(QKeySequence::Copy);
    // WidgetShortcut makes Ctrl+C copy cells only when the grid has the focus.
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    m_grid->addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &TablePage::copySelection);
    // Double-click and Enter both activate a cell.
    connect(m_grid, &QTableView::activated, this, &TablePage::viewCell);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(16);
    // Empty and idle, the bar looks like a text field waiting for input.
    m_progress->hide();
    m_cancelButton = new QToolButton(this);
    m_cancelButton->setText(QStringLiteral("&Cancel"));
    m_cancelButton->setToolTip(QStringLiteral("Stop writing the JavaScript file (Esc)"));
    m_cancelButton->setFixedHeight(16);
    m_cancelButton->hide();
    connect(m_cancelButton, &QToolButton::clicked, this, &TablePage::cancelRequested);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(2);
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_cancelButton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_grid, 1);
    layout->addLayout(bottom);
}

void TablePage::setModel(QAbstractItemModel *model)
{
    m_grid->setModel(model);
}

QAbstractItemModel *TablePage::model() const
{
    return m_grid->model();
}

void TablePage::fitColumns()
{
    // Wide enough for the first rows, but a long text must not push the
    // other columns out of sight. The first rows of a long result often hold
    // its shortest numbers ("1"), so no column is narrower than eight digits.
    constexpr int kMaxColumnWidth = 240;
    // Eight zeros in the grid's font give the narrowest width any column may have.
    const int minColumnWidth = m_grid->fontMetrics().horizontalAdvance(QStringLiteral("00000000"));
    m_grid->resizeColumnsToContents();
    // With no model, there are no columns to clamp.
    const int columns = m_grid->model() ? m_grid->model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column)
        m_grid->setColumnWidth(
            column, std::clamp(m_grid->columnWidth(column), minColumnWidth, kMaxColumnWidth));
}

void TablePage::setProgress(int percent)
{
    // Values outside 0 to 100 are pulled back in: 150 shows as 100 and -5 as 0.
    m_progress->setValue(std::clamp(percent, 0, 100));
}

int TablePage::progress() const
{
    return m_progress->value();
}

void TablePage::setExporting(bool exporting)
{
    // The export button is off while the file is written; the bar and Cancel are shown only during
    // that time.
    m_exportButton->setEnabled(!exporting);
    m_progress->setVisible(exporting);
    m_cancelButton->setVisible(exporting);
}

void TablePage::setExportEnabled(bool enabled)
{
    m_exportButton->setEnabled(enabled);
}

bool TablePage::fieldNames() const
{
    return m_fieldNames->isChecked();
}

void TablePage::setFieldNames(bool on)
{
    m_fieldNames->setChecked(on);
}

QString TablePage::prefix() const
{
    return m_prefix->text();
}

void TablePage::setPrefix(const QString &prefix)
{
    m_prefix->setText(prefix);
}

bool TablePage::isoValues() const
{
    return m_isoValues->isChecked();
}

void TablePage::setIsoValues(bool on)
{
    m_isoValues->setChecked(on);
}

void TablePage::copySelection()
{
    // With no model or no selection model, there is nothing to copy.
    if (!m_grid->model() || !m_grid->selectionModel())
        return;
    const QString text =
        selectionAsText(*m_grid->model(), m_grid->selectionModel()->selectedIndexes());
    // An empty selection leaves the clipboard as it was.
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TablePage::viewCell(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // The viewer is created on the first view and reused after that, with the page as its parent.
    if (!m_viewer)
        m_viewer = new CellViewer(this);
    // The title is the column's header and the row counted from 1: model row 0 shows as "name, row
    // 1".
    const QString where = index.model()->headerData(index.column(), Qt::Horizontal).toString() +
                          QStringLiteral(", row ") + QString::number(index.row() + 1);
    // FullValueRole is used to fetch the cell's value for the viewer.
    m_viewer->showValue(where, index.data(ResultModel::FullValueRole));
}
