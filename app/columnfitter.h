// Keeps a result grid's columns as wide as the values it shows: whenever rows
// arrive, the view scrolls or it changes size, the rows in view are measured
// and ColumnWidths (control/columnwidths.h) says which columns grow. Only
// the rows in view are measured, so a million-row result costs no more than
// a small one, and a value the user can see is never cut short unless it is
// wider than the cap or its column was sized by hand.
//
// A width set by anyone but the fitter (dragging the header's edge,
// double-clicking it) counts as the user's and stays; a new result starts
// afresh.
#pragma once

#include "control/columnwidths.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>

class QTableView;
class ResultModel;

class ColumnFitter : public QObject
{
    Q_OBJECT

public:
    // No column is fitted narrower than eight digits (the first rows of a
    // long result often hold its shortest numbers), nor grows wider than a
    // third of the view or kLeastCap, whichever is more.
    static constexpr int kLeastCap = 240;

    // Fits the columns of `view`, which owns the fitter.
    explicit ColumnFitter(QTableView *view);

    // The model whose rows the view shows (not owned); null for none.
    void setModel(ResultModel *model);

    // The least width and the cap for the view's size now.
    ColumnWidths::Limits limits() const;
    bool isSetByUser(int column) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A new result (or none): nothing fitted, nothing set by hand.
    void restart();
    // Measures the rows in view at the next turn of the event loop.
    void schedule();
    void fitRowsInView();

    QTableView *m_view;
    QPointer<ResultModel> m_model; // null once the model is gone
    ColumnWidths m_widths;
    QTimer m_timer;
    bool m_applying = false;           // the fitter itself is setting widths
    bool m_resetting = false;          // the model is being reset
    std::int64_t m_measuredFirst = -1; // the rows in view measured last
    std::int64_t m_measuredLast = -1;
};
