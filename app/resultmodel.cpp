// The grid's model over a row store that fills in the background.
#include "app/resultmodel.h"

#include "app/contrast.h"
#include "control/gridloader.h"
#include "control/statustext.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <climits>
#include <malloc.h>

namespace {
// Rows per display block; blocks start at multiples of it, so row 130 falls in the block that
// starts at 130 / 64 * 64 = 128.
constexpr std::int64_t kBlockRows = 64;
// About three screens of a tall window on either side of the view.
constexpr std::size_t kMaxBlocks = 48;

// Kinds whose whole column aligns right; any other kind, Variant among them, falls to the default
// and leaves alignment to each cell's NumberCell mark.
bool isNumber(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Integer:
    case FieldKind::Unsigned:
    case FieldKind::Float:
    case FieldKind::Money:
    case FieldKind::Decimal:
        return true;
    default:
        return false;
    }
}

} // namespace

ResultModel::ResultModel(QObject *parent) : QAbstractTableModel(parent)
{
    m_nullFont.setItalic(true);
}

ResultModel::~ResultModel()
{
    // The loader's thread reports to this object: it ends first.
    if (m_reader)
        m_reader->stop();
}

// Stops the reader before the state it reports into is emptied; the generation bump below makes
// any news already queued from it stale, so showArrivedRows ignores it.
void ResultModel::dropRows()
{
    if (m_reader)
        m_reader->stop();
    m_reader.reset();
    m_complete = false;
    m_blocks.clear();
    // Also gives back the block vector's capacity, not only its contents.
    m_blocks.shrink_to_fit();
    m_rowCells.clear();
    m_headers.clear();
    m_kinds.clear();
    m_records = 0;
    m_wantedFirst = m_wantedLast = -1;
    ++m_generation;
    // The reader's thread allocated in a malloc arena of its own, which glibc
    // keeps after the thread has ended; give it back, so that a closed result
    // leaves the window near its idle size.
    malloc_trim(0);
}

// The reset brackets both the teardown and the new headers and kinds, so views ask for row and
// column counts once, with the new result; `rows` must not be null. The loader's news is queued,
// so it cannot arrive before endResetModel.
void ResultModel::setResult(std::shared_ptr<GridLoader> rows, std::int64_t records)
{
    beginResetModel();
    dropRows();
    for (const std::string &name : rows->fieldNames())
        m_headers << QString::fromStdString(name);
    m_kinds = rows->fieldKinds();
    m_records = records;
    m_reader = std::move(rows);
    startReading();
    endResetModel();
}

void ResultModel::startReading()
{
    // Captured so that news from this loader still queued after a later setResult or clear
    // compares unequal and is dropped.
    const quint64 generation = m_generation;
    // Called on the loader's thread: one queued call at a time carries the
    // news, and takes the row count itself when it runs.
    m_reader->start(
        [this, generation] {
            // exchange returns the old value: while one progress call waits in the queue, further
            // reports add nothing, since that call reads the row count when it runs.
            if (m_newsPosted.exchange(true))
                return;
            QMetaObject::invokeMethod(
                this, [this, generation] { showArrivedRows(generation, false); },
                Qt::QueuedConnection);
        },
        [this, generation] {
            // The end is posted on every report, never coalesced, so it cannot be swallowed by a
            // progress call still waiting.
            QMetaObject::invokeMethod(
                this, [this, generation] { showArrivedRows(generation, true); },
                Qt::QueuedConnection);
        });
}

void ResultModel::showArrivedRows(quint64 generation, bool finished)
{
    // Cleared before the generation check: the flag is shared by every loader, and a stale call
    // that left it set would silence the next loader's progress.
    if (!finished)
        m_newsPosted.store(false);
    if (generation != m_generation || !m_reader)
        return;
    if (finished) {
        const QString error = QString::fromStdString(m_reader->error());
        m_complete = error.isEmpty();
        if (!error.isEmpty()) {
            // Taken before endAtRowsRead lowers m_records to the rows read, so the message can
            // give both the count read and the count expected.
            const std::int64_t records = m_records;
            endAtRowsRead();
            emit fetchFailed(unreadRowsText(rowsRead(), records, error));
        }
    }
    const std::int64_t read = rowsRead();
    // Blocks cut short by the end of what was read can now be completed.
    std::erase_if(m_blocks, [](const Block &block) { return block.rows < kBlockRows; });
    // Repaints what the view asked for and can now show: wanted 100..300 with 200 read repaints
    // 100..199 and keeps 200..300; with 400 read, last is 300 and the range empties.
    if (m_wantedFirst >= 0 && m_wantedFirst < read) {
        const std::int64_t last = std::min(m_wantedLast, read - 1);
        emit dataChanged(index(int(m_wantedFirst), 0),
                         index(int(last), std::max(0, columnCount() - 1)));
        m_wantedFirst = last + 1 <= m_wantedLast ? last + 1 : -1;
        if (m_wantedFirst < 0)
            m_wantedLast = -1;
    }
    emit rowsArrived(read);
    if (finished)
        emit loadingEnded();
}

// Lowers the row count to the rows read; m_records changes between beginRemoveRows and
// endRemoveRows so rowCount agrees with the removal when it ends. first is clamped to INT_MAX as
// rowCount is, so rows past INT_MAX signal no removal.
void ResultModel::endAtRowsRead()
{
    const std::int64_t read = rowsRead();
    if (read >= m_records)
        return;
    const int first = int(std::min<std::int64_t>(read, INT_MAX));
    const int last = rowCount() - 1;
    if (first <= last)
        beginRemoveRows({}, first, last);
    m_records = read;
    if (first <= last)
        endRemoveRows();
    // The wanted range may not reach past the last row; if nothing of it remains, it is cleared.
    if (m_wantedLast >= read)
        m_wantedLast = read - 1;
    if (m_wantedFirst > m_wantedLast)
        m_wantedFirst = m_wantedLast = -1;
}

void ResultModel::clear()
{
    beginResetModel();
    dropRows();
    endResetModel();
}

std::int64_t ResultModel::rowsRead() const
{
    // Capped by m_records, so a store holding more rows than the record count never shows more
    // than the grid has.
    return m_reader ? std::min(m_reader->store().rowCount(), m_records) : 0;
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    // Qt counts rows in int, so a result longer than INT_MAX rows shows its first INT_MAX.
    return parent.isValid() ? 0 : int(std::min<std::int64_t>(m_records, INT_MAX));
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_kinds.size());
}

// m_rowCells is one shared buffer: each call overwrites it, so a Cell taken from it holds only
// until the next readRow or fill.
bool ResultModel::readRow(std::int64_t row) const
{
    if (row >= rowsRead())
        return false;
    m_reader->store().readRow(row, m_rowCells);
    return true;
}

void ResultModel::fill(Block &block, std::int64_t first) const
{
    block.first = first;
    block.rows = 0;
    block.cells.clear();
    block.marks.clear();
    // Stops at the last row read, so a block at the edge of what was read stays short, and
    // showArrivedRows refills it later. Cells and marks are row-major: cell (r, c) is at (r -
    // first) * columns + c.
    const std::int64_t end = std::min(first + kBlockRows, rowsRead());
    for (std::int64_t row = first; row < end; ++row) {
        readRow(row);
        for (std::size_t i = 0; i < m_kinds.size(); ++i) {
            const Cell &cell = m_rowCells[i];
            block.cells.push_back(cell.isNull ? m_nullText : m_display.shortText(cell, m_kinds[i]));
            // A Variant field's cells carry their own kind, so each cell
            // decides, and a column of mixed values aligns cell by cell.
            block.marks.push_back(std::uint8_t((cell.isNull ? NullCell : 0) |
                                               (isNumber(cell.kind) ? NumberCell : 0)));
        }
        ++block.rows;
    }
}

// Searches at most kMaxBlocks blocks; when all are in use, the least recently used one is refilled
// in place. Callers check that the row was read, since an unread row's block holds no cells for
// it.
const ResultModel::Block *ResultModel::blockFor(std::int64_t row) const
{
    const std::int64_t first = row / kBlockRows * kBlockRows;
    auto found = std::find_if(m_blocks.begin(), m_blocks.end(),
                              [first](const Block &block) { return block.first == first; });
    if (found == m_blocks.end()) {
        if (m_blocks.size() < kMaxBlocks) {
            // Growing the vector may move every block, so a pointer from an earlier call must not
            // be kept across this one.
            found = m_blocks.emplace(m_blocks.end());
        } else {
            found = std::min_element(
                m_blocks.begin(), m_blocks.end(),
                [](const Block &a, const Block &b) { return a.lastUse < b.lastUse; });
        }
        fill(*found, first);
    }
    // Counted on every lookup, hits included, so the blocks in view are never the ones reused.
    found->lastUse = ++m_useClock;
    return &*found;
}

std::uint8_t ResultModel::marksOf(std::int64_t row, std::size_t column) const
{
    if (row >= rowsRead())
        return 0;
    const Block *block = blockFor(row);
    return block->marks[std::size_t(row - block->first) * m_kinds.size() + column];
}

QColor ResultModel::nullColour() const
{
    const QPalette palette = QGuiApplication::palette();
    // Recomputed only when the application palette changes, so a change of theme is followed while
    // repaints cost one comparison.
    if (palette.cacheKey() != m_paletteKey) {
        m_paletteKey = palette.cacheKey();
        const QColor base = palette.color(QPalette::Base);
        m_nullColour = withContrast(mixedColour(palette.color(QPalette::Text), base, 0.45), base);
    }
    return m_nullColour;
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const std::int64_t row = index.row();
    const auto column = std::size_t(index.column());
    if (role == Qt::DisplayRole) {
        // An unread row shows empty text and widens the wanted range, which showArrivedRows
        // repaints when the row arrives.
        if (row >= rowsRead()) {
            m_wantedFirst = m_wantedFirst < 0 ? row : std::min(m_wantedFirst, row);
            m_wantedLast = std::max(m_wantedLast, row);
            return QString();
        }
        const Block *block = blockFor(row);
        return block->cells[std::size_t(row - block->first) * m_kinds.size() + column];
    }
    if (role == Qt::TextAlignmentRole) {
        // The column's kind, or the cell's own mark for Variant values; an unread row's marks are
        // 0, so its cells of such a column keep the default alignment.
        if (isNumber(m_kinds[column]) || (marksOf(row, column) & NumberCell))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    if (role == Qt::FontRole || role == Qt::ForegroundRole) {
        if (!(marksOf(row, column) & NullCell))
            return {};
        return role == Qt::FontRole ? QVariant(m_nullFont) : QVariant(nullColour());
    }
    // Full values are not kept in blocks: each tooltip or full-value request reads the row from
    // the store again.
    if (role == Qt::ToolTipRole || role == FullValueRole) {
        if (!readRow(row))
            return {};
        const Cell &cell = m_rowCells[column];
        return role == Qt::ToolTipRole ? QVariant(m_display.toolTip(cell, m_kinds[column]))
                                       : m_display.fullValue(cell, m_kinds[column]);
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_headers.size() ? m_headers[section] : QVariant();
    // Rows are numbered from 1 in the vertical header.
    return section + 1;
}
