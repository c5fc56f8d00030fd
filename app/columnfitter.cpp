// Measuring the rows in view and growing the columns to them.
#include "app/columnfitter.h"

#include "app/resultmodel.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

// The fitter is a child of the view and goes with it. The zero-interval single-shot timer merges
// every trigger in one turn of the event loop (scrolling, arriving rows, resizes) into a single
// fit.
ColumnFitter::ColumnFitter(QTableView *view) : QObject(view), m_view(view)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &ColumnFitter::fitRowsInView);
    connect(m_view->verticalScrollBar(), &QScrollBar::valueChanged, this, &ColumnFitter::schedule);
    // Only resizes made outside the fitter's own setColumnWidth calls and outside a model reset
    // are recorded as the user's.
    connect(m_view->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int) {
                if (!m_applying && !m_resetting)
                    m_widths.setByUser(std::size_t(column));
            });
    // A bigger view shows more rows and allows a wider cap; a view that
    // was hidden while rows came measures them once shown.
    m_view->viewport()->installEventFilter(this);
}

void ColumnFitter::setModel(ResultModel *model)
{
    // Every connection from the old model to the fitter is dropped, so its late signals cannot fit
    // the new one.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    restart();
    if (!m_model)
        return;
    // A reset can resize header sections; m_resetting keeps those from counting as hand-set widths
    // until modelReset restarts the fitting.
    connect(m_model, &ResultModel::modelAboutToBeReset, this, [this] { m_resetting = true; });
    connect(m_model, &ResultModel::modelReset, this, [this] {
        m_resetting = false;
        restart();
    });
    connect(m_model, &ResultModel::rowsArrived, this, &ColumnFitter::schedule);
}

ColumnWidths::Limits ColumnFitter::limits() const
{
    const int eightDigits = m_view->fontMetrics().horizontalAdvance(QStringLiteral("00000000"));
    // For example a viewport 900 pixels wide caps columns at 300, while one 600 wide gives 200,
    // which is raised to kLeastCap, 240.
    return {eightDigits, std::max(kLeastCap, m_view->viewport()->width() / 3)};
}

bool ColumnFitter::isSetByUser(int column) const
{
    return m_widths.isSetByUser(std::size_t(column));
}

bool ColumnFitter::eventFilter(QObject *watched, QEvent *event)
{
    // A resize can show more rows and change the cap, so the last measured range is forgotten and
    // the same rows are measured again; the event still goes on to the viewport.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        m_measuredFirst = m_measuredLast = -1;
        schedule();
    }
    return QObject::eventFilter(watched, event);
}

void ColumnFitter::restart()
{
    m_widths.reset(m_model ? std::size_t(m_model->columnCount()) : 0);
    m_measuredFirst = m_measuredLast = -1;
    schedule();
}

void ColumnFitter::schedule()
{
    // An active timer already means a fit is pending, so another request adds nothing.
    if (!m_timer.isActive())
        m_timer.start();
}

void ColumnFitter::fitRowsInView()
{
    // A hidden view is skipped; its Show event schedules the fit again.
    if (!m_model || !m_view->isVisible())
        return;
    const int columns = m_model->columnCount();
    if (columns == 0)
        return;
    // The rows in view that have been read; rows still to come are measured
    // when they arrive.
    const std::int64_t first = std::max(0, m_view->rowAt(0));
    // rowAt gives -1 when the bottom of the viewport lies past the last row, so the model's last
    // row is taken instead; then rows not yet read are cut off. With 1000 rows, 50 read and rows
    // 30 to 60 in view, last becomes 49.
    std::int64_t last = m_view->rowAt(m_view->viewport()->height() - 1);
    if (last < 0)
        last = m_model->rowCount() - 1;
    last = std::min(last, m_model->rowsRead() - 1);
    // Until a row is there, only a result without rows has a fit: its names.
    if (last < first && !m_model->isComplete())
        return;
    // Repeated requests for the same rows cost nothing until the view scrolls, grows or new rows
    // are read.
    if (first == m_measuredFirst && last == m_measuredLast)
        return;
    m_measuredFirst = first;
    m_measuredLast = last;

    const QHeaderView *header = m_view->horizontalHeader();
    // One pixel is added for the grid line when the grid is drawn, so a value is not cut by it.
    const int gridLine = m_view->showGrid() ? 1 : 0;
    std::vector<int> wanted(std::size_t(columns), 0);
    for (int column = 0; column < columns; ++column) {
        // The header's hint is the starting width, so a column is never wanted narrower than its
        // name; a result without rows is fitted to its names alone.
        int widest = header->sectionSizeHint(column);
        for (std::int64_t row = first; row <= last; ++row) {
            const QModelIndex cell = m_model->index(int(row), column);
            widest = std::max(widest, m_view->sizeHintForIndex(cell).width() + gridLine);
        }
        wanted[std::size_t(column)] = widest;
    }
    // ColumnWidths decides per column, from the wanted widths and the limits, whether it grows;
    // kKeep marks a column left as it is.
    const std::vector<int> widths = m_widths.grow(wanted, limits());
    // Set around the calls so the sectionResized signals they cause are not taken for the user's.
    m_applying = true;
    for (int column = 0; column < columns; ++column)
        if (widths[std::size_t(column)] != ColumnWidths::kKeep)
            m_view->setColumnWidth(column, widths[std::size_t(column)]);
    m_applying = false;
}
