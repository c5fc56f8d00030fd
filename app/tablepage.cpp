// Building the Table page.
#include "app/tablepage.h"

#include "app/pagehelpers.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TablePage::TablePage(QWidget *parent) : QWidget(parent)
{
    auto *toolBar = new QToolBar(this);
    auto *exportButton =
        createToolButton(this, QStringLiteral("Create &JavaScript File"),
                         QStringLiteral("Create JavaScript File"), IconKind::Export, false);
    // The designed size, grown where the platform's font needs more room.
    exportButton->setMinimumSize(140, 25);
    toolBar->addWidget(exportButton);
    connect(exportButton, &QToolButton::clicked, this, &TablePage::exportRequested);

    m_grid = new QTableView(this);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->verticalHeader()->hide();

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(16);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_progress);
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
    // other columns out of sight.
    constexpr int kMaxColumnWidth = 240;
    m_grid->resizeColumnsToContents();
    const int columns = m_grid->model() ? m_grid->model()->columnCount() : 0;
    for (int column = 0; column < columns; ++column)
        m_grid->setColumnWidth(column, std::min(m_grid->columnWidth(column), kMaxColumnWidth));
}

void TablePage::setProgress(int percent)
{
    // Painted only when it moves: a repaint per record would cost more than
    // the write.
    const int value = std::clamp(percent, 0, 100);
    if (value == m_progress->value())
        return;
    m_progress->setValue(value);
    m_progress->repaint();
}

int TablePage::progress() const
{
    return m_progress->value();
}
