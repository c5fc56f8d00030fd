// The data grid over a result, as the Table page and the SQL page show it:
// read-only, rows numbered from 1, fixed row heights (a million rows are not
// measured one by one), columns as wide as the values in view (ColumnFitter).
// Ctrl+C copies the selected cells as tab-separated text; double-click or
// Enter opens the cell viewer on a cell.
#pragma once

#include <QTableView>

class CellViewer;
class ColumnFitter;
class ResultModel;

class ResultGrid : public QTableView
{
    Q_OBJECT

public:
    explicit ResultGrid(QWidget *parent = nullptr);

    // The result shown (not owned); several grids may show one model.
    void setResultModel(ResultModel *model);
    ColumnFitter *columnFitter() const { return m_fitter; }

    // Copies the selected cells to the clipboard (what Ctrl+C does).
    void copySelection();
    // Opens the cell viewer on `index` (what double-click and Enter do).
    void viewCell(const QModelIndex &index);
    // Null until a cell was viewed.
    CellViewer *cellViewer() const { return m_viewer; }

private:
    ColumnFitter *m_fitter;
    CellViewer *m_viewer = nullptr;
};
