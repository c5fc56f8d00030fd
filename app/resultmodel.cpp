// The grid's model over a spool that fills in the background.
#include "app/resultmodel.h"

#include "control/gridloader.h"

#include <QDir>

#include <algorithm>
#include <climits>
#include <malloc.h>

namespace {
constexpr std::int64_t kBlockRows = 64;
// About three screens of a tall window on either side of the view.
constexpr std::size_t kMaxBlocks = 48;
} // namespace

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent), m_spoolFolder(QDir::tempPath())
{
}

ResultModel::~ResultModel()
{
    // The reader's thread reports to this object: it ends first.
    m_reader.reset();
}

void ResultModel::dropRows()
{
    m_reader.reset();
    m_reading = false;
    m_complete = false;
    m_blocks.clear();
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

void ResultModel::setResult(std::unique_ptr<Cursor> cursor, std::int64_t records,
                            std::function<void()> interrupt)
{
    beginResetModel();
    dropRows();
    try {
        const int fields = cursor->fieldCount();
        for (int i = 0; i < fields; ++i) {
            m_headers << QString::fromStdString(cursor->fieldName(i));
            m_kinds.push_back(cursor->fieldKind(i));
        }
        m_records = records;
        startReading(std::move(cursor), std::move(interrupt));
    } catch (...) {
        dropRows();
        endResetModel();
        throw;
    }
    endResetModel();
}

void ResultModel::startReading(std::unique_ptr<Cursor> cursor, std::function<void()> interrupt)
{
    const quint64 generation = m_generation;
    // Called on the reader's thread: one queued call at a time carries the
    // news, and takes the row count itself when it runs.
    auto report = [this, generation](std::int64_t, bool finished, const std::string &error) {
        if (!finished && m_newsPosted.exchange(true))
            return;
        const QString message = QString::fromStdString(error);
        QMetaObject::invokeMethod(
            this,
            [this, generation, finished, message] {
                showArrivedRows(generation, finished, message);
            },
            Qt::QueuedConnection);
    };
    m_reader = std::make_unique<GridLoader>(std::move(cursor), m_spoolFolder.toStdString(),
                                            std::move(interrupt), std::move(report));
    m_reading = true;
}

void ResultModel::showArrivedRows(quint64 generation, bool finished, const QString &error)
{
    if (!finished)
        m_newsPosted.store(false);
    if (generation != m_generation || !m_reader)
        return;
    if (finished) {
        m_reading = false;
        m_complete = error.isEmpty();
        if (!error.isEmpty())
            emit fetchFailed(error);
    }
    const std::int64_t read = rowsRead();
    // Blocks cut short by the end of what was read can now be completed.
    std::erase_if(m_blocks, [](const Block &block) { return block.rows < kBlockRows; });
    if (m_wantedFirst >= 0 && m_wantedFirst < read) {
        const std::int64_t last = std::min(m_wantedLast, read - 1);
        emit dataChanged(index(int(m_wantedFirst), 0),
                         index(int(last), std::max(0, columnCount() - 1)));
        m_wantedFirst = last + 1 <= m_wantedLast ? last + 1 : -1;
        if (m_wantedFirst < 0)
            m_wantedLast = -1;
    }
    emit rowsArrived(read);
}

void ResultModel::stopReading()
{
    if (m_reader)
        m_reader->stop();
    m_reading = false;
}

void ResultModel::clear()
{
    beginResetModel();
    dropRows();
    endResetModel();
}

GridLoader *ResultModel::reader() const
{
    return m_reading ? m_reader.get() : nullptr;
}

std::int64_t ResultModel::rowsRead() const
{
    return m_reader ? std::min(m_reader->spool().rowCount(), m_records) : 0;
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(std::min<std::int64_t>(m_records, INT_MAX));
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_kinds.size());
}

bool ResultModel::readRow(std::int64_t row) const
{
    if (row >= rowsRead())
        return false;
    m_reader->spool().readRow(row, m_rowCells);
    return true;
}

void ResultModel::fill(Block &block, std::int64_t first) const
{
    block.first = first;
    block.rows = 0;
    block.cells.clear();
    const std::int64_t end = std::min(first + kBlockRows, rowsRead());
    for (std::int64_t row = first; row < end; ++row) {
        readRow(row);
        for (std::size_t i = 0; i < m_kinds.size(); ++i)
            block.cells.push_back(m_display.shortText(m_rowCells[i], m_kinds[i]));
        ++block.rows;
    }
}

const ResultModel::Block *ResultModel::blockFor(std::int64_t row) const
{
    const std::int64_t first = row / kBlockRows * kBlockRows;
    auto found = std::find_if(m_blocks.begin(), m_blocks.end(),
                              [first](const Block &block) { return block.first == first; });
    if (found == m_blocks.end()) {
        if (m_blocks.size() < kMaxBlocks) {
            found = m_blocks.emplace(m_blocks.end());
        } else {
            found = std::min_element(
                m_blocks.begin(), m_blocks.end(),
                [](const Block &a, const Block &b) { return a.lastUse < b.lastUse; });
        }
        fill(*found, first);
    }
    found->lastUse = ++m_useClock;
    return &*found;
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const std::int64_t row = index.row();
    const auto column = std::size_t(index.column());
    if (role == Qt::DisplayRole) {
        if (row >= rowsRead()) {
            m_wantedFirst = m_wantedFirst < 0 ? row : std::min(m_wantedFirst, row);
            m_wantedLast = std::max(m_wantedLast, row);
            return QString();
        }
        const Block *block = blockFor(row);
        return block->cells[std::size_t(row - block->first) * m_kinds.size() + column];
    }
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
    return section + 1;
}
