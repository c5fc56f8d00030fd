// The "Table" page: the export button, the data grid and the progress bar.
#pragma once

#include <QWidget>

class QAbstractItemModel;
class QProgressBar;
class QTableView;

class TablePage : public QWidget
{
    Q_OBJECT

public:
    explicit TablePage(QWidget *parent = nullptr);

    // The grid's model; not owned.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;
    // Sizes the columns to the rows fetched so far.
    void fitColumns();

    // The progress bar, 0 to 100. The export holds the event loop, so a new
    // value is painted at once.
    void setProgress(int percent);
    int progress() const;

signals:
    void exportRequested(); // "Create JavaScript File"

private:
    QTableView *m_grid;
    QProgressBar *m_progress;
};
