// The "Table" page: the export button with the .js file's options beside it,
// the data grid, and the progress bar with the export's Cancel button beside
// it.
//
// The grid copies its selected cells (Ctrl+C) as tab-separated text and
// opens the cell viewer on a cell by double-click or Enter.
#pragma once

#include <QWidget>

class CellViewer;
class QAbstractItemModel;
class QCheckBox;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QTableView;
class QToolButton;

class TablePage : public QWidget
{
    Q_OBJECT

public:
    explicit TablePage(QWidget *parent = nullptr);

    // The grid's model; not owned.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const;
    QTableView *grid() const { return m_grid; }
    // Sizes the columns to the rows shown so far.
    void fitColumns();

    // The progress bar, 0 to 100.
    void setProgress(int percent);
    int progress() const;

    // While an export runs: the export button is off, and the progress bar
    // and Cancel are shown (both hidden while idle).
    void setExporting(bool exporting);
    // Enables "Create JavaScript File" (off while a statement runs).
    void setExportEnabled(bool enabled);

    // The .js file's options as shown beside the export button ("Field
    // names", "Prefix", "ISO values"); the window keeps them in its settings.
    bool fieldNames() const;
    void setFieldNames(bool on);
    QString prefix() const;
    void setPrefix(const QString &prefix);
    bool isoValues() const;
    void setIsoValues(bool on);

    // Copies the selected cells to the clipboard (what Ctrl+C does).
    void copySelection();
    // Opens the cell viewer on `index` (what double-click and Enter do).
    void viewCell(const QModelIndex &index);
    // Null until a cell was viewed.
    CellViewer *cellViewer() const { return m_viewer; }

signals:
    void exportRequested(); // "Create JavaScript File"
    void cancelRequested(); // the export's "Cancel"

private:
    QTableView *m_grid;
    QProgressBar *m_progress;
    QToolButton *m_exportButton;
    QToolButton *m_cancelButton;
    QCheckBox *m_fieldNames;
    QLineEdit *m_prefix;
    QCheckBox *m_isoValues;
    CellViewer *m_viewer = nullptr;
};
