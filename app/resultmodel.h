// The data grid's model: a read-only table over the whole of a result.
//
// The row count is the result's record count from the start, so the
// scrollbar spans every row. A GridLoader (made by the workbench) reads the
// rows on a thread of its own into a row store, and the rows come into view
// as they arrive; only the rows near the view are held as display text. An
// export reads the same row store once the loader has read every row, and
// asks the database nothing. When reading stops short
// (a server that died mid-result), the rows end at the last one read, so
// that no empty row looks like data.
#pragma once

#include "app/celldisplay.h"
#include "query/cursor.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class GridLoader;

class ResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The whole value of a cell (QString, or QByteArray for bytes), for the
    // cell viewer and the clipboard.
    static constexpr int FullValueRole = Qt::UserRole + 1;

    explicit ResultModel(QObject *parent = nullptr);
    ~ResultModel() override;

    // Shows a result of `records` rows, read by `rows` (not started yet),
    // which the model starts, and whose news it follows.
    void setResult(std::shared_ptr<GridLoader> rows, std::int64_t records);
    // Drops everything; the grid shows nothing.
    void clear();

    // Rows read so far, and whether the loader has read every one.
    std::int64_t rowsRead() const;
    bool isComplete() const { return m_complete; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // Reading the rows failed: the rows read so far stay and the grid ends
    // there; `message` says how many were read and why the rest are missing.
    void fetchFailed(const QString &message);
    // More rows have been read; `rows` is how many so far.
    void rowsArrived(qint64 rows);
    // Reading the rows has ended, whole or not: the run holds nothing open.
    void loadingEnded();

private:
    // A run of display texts of consecutive rows, kept while near the view.
    struct Block
    {
        std::int64_t first = -1;
        int rows = 0; // fewer than kBlockRows while the rest is unread
        std::vector<QString> cells;
        std::vector<std::uint8_t> marks; // CellMark bits, one entry per cell
        quint64 lastUse = 0;
    };

    enum CellMark : std::uint8_t
    {
        NullCell = 1,
        NumberCell = 2,
    };

    const Block *blockFor(std::int64_t row) const;
    // The CellMark bits of a cell; 0 while its row is not read.
    std::uint8_t marksOf(std::int64_t row, std::size_t column) const;
    // NULL's colour, readable but quieter than the values around it.
    QColor nullColour() const;
    void fill(Block &block, std::int64_t first) const;
    // Fetches the cells of `row` into m_rowCells; false when not read yet.
    bool readRow(std::int64_t row) const;
    void startReading();
    // Takes the loader's news on this object's thread.
    void showArrivedRows(quint64 generation, bool finished);
    // Reading stopped short: the rows not read go from the grid.
    void endAtRowsRead();
    void dropRows();

    CellDisplay m_display;
    // Shown for NULL, so that it differs from empty text; copying and the
    // export still give NULL as no text at all.
    const QString m_nullText = QStringLiteral("NULL");
    QFont m_nullFont; // italic only; the view's font gives the rest
    mutable qint64 m_paletteKey = -1;
    mutable QColor m_nullColour;
    QStringList m_headers;
    std::vector<FieldKind> m_kinds;
    std::int64_t m_records = 0;
    std::shared_ptr<GridLoader> m_reader;
    bool m_complete = false; // every row has been read
    quint64 m_generation = 0;
    std::atomic<bool> m_newsPosted{false}; // coalesces the loader's reports

    mutable std::vector<Block> m_blocks;
    mutable quint64 m_useClock = 0;
    mutable std::vector<Cell> m_rowCells;
    // Rows the view asked for before they were read: repainted on arrival.
    mutable std::int64_t m_wantedFirst = -1;
    mutable std::int64_t m_wantedLast = -1;
};
