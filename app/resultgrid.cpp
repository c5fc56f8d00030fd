// The result grid's settings, copying and the cell viewer.
#include "app/resultgrid.h"

#include "app/cellviewer.h"
#include "app/columnfitter.h"
#include "app/gridcopy.h"
#include "app/resultmodel.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>

ResultGrid::ResultGrid(QWidget *parent) : QTableView(parent), m_fitter(new ColumnFitter(this))
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Fixed row heights: with a million rows the view must not measure each.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Row numbers from 1, as the cell viewer's title counts them.
    verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *copyAction = new QAction(QStringLiteral("Copy"), this);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutContext(Qt::WidgetShortcut);
    addAction(copyAction);
    connect(copyAction, &QAction::triggered, this, &ResultGrid::copySelection);
    // Double-click and Enter both activate a cell.
    connect(this, &QTableView::activated, this, &ResultGrid::viewCell);
}

void ResultGrid::setResultModel(ResultModel *model)
{
    setModel(model);
    m_fitter->setModel(model);
}

void ResultGrid::copySelection()
{
    if (!model() || !selectionModel())
        return;
    const QString text = selectionAsText(*model(), selectionModel()->selectedIndexes());
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void ResultGrid::viewCell(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (!m_viewer)
        m_viewer = new CellViewer(this);
    const QString where = index.model()->headerData(index.column(), Qt::Horizontal).toString() +
                          QStringLiteral(", row ") + QString::number(index.row() + 1);
    m_viewer->showValue(where, index.data(ResultModel::FullValueRole));
}
