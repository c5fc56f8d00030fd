// The grid's model over a cursor.
#include "app/resultmodel.h"

#include <exception>

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent), m_format(CellFormat::system())
{
}

ResultModel::~ResultModel() = default;

void ResultModel::setCursor(std::unique_ptr<Cursor> cursor)
{
    beginResetModel();
    m_cursor.reset();
    m_cells.clear();
    m_rows = 0;
    m_failed = false;
    m_headers.clear();
    m_kinds.clear();
    try {
        const int fields = cursor->fieldCount();
        for (int i = 0; i < fields; ++i) {
            m_headers << QString::fromStdString(cursor->fieldName(i));
            m_kinds.push_back(cursor->fieldKind(i));
        }
        m_cursor = std::move(cursor);
        m_cells = readBatch();
        m_rows = int(m_cells.size() / std::max<std::size_t>(1, m_kinds.size()));
    } catch (...) {
        m_cursor.reset();
        m_headers.clear();
        m_kinds.clear();
        m_cells.clear();
        endResetModel();
        throw;
    }
    endResetModel();
}

void ResultModel::clear()
{
    beginResetModel();
    m_cursor.reset();
    m_cells.clear();
    m_headers.clear();
    m_kinds.clear();
    m_rows = 0;
    endResetModel();
}

// Reads up to kBatchSize records from the cursor's current position.
std::vector<QString> ResultModel::readBatch()
{
    std::vector<QString> cells;
    const int fields = int(m_kinds.size());
    for (int row = 0; row < kBatchSize && !m_cursor->eof(); ++row) {
        for (int i = 0; i < fields; ++i)
            cells.push_back(displayText(m_cursor->cell(i), m_kinds[std::size_t(i)]));
        m_cursor->next();
    }
    return cells;
}

QString ResultModel::displayText(const Cell &cell, FieldKind fieldKind) const
{
    const FieldKind kind = cell.isNull ? fieldKind : cell.kind;
    const bool empty = cell.isNull || cell.bytes.empty();
    switch (kind) {
    case FieldKind::Memo:
        return empty ? QStringLiteral("(Memo)") : QStringLiteral("(MEMO)");
    case FieldKind::Binary:
        return empty ? QStringLiteral("(Blob)") : QStringLiteral("(BLOB)");
    case FieldKind::Money:
        return cell.isNull ? QString() : m_locale.toCurrencyString(cell.real);
    default:
        break;
    }
    std::string text;
    m_format.append(text, cell);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_kinds.size());
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return m_cells[std::size_t(index.row()) * m_kinds.size() + std::size_t(index.column())];
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_headers.size() ? m_headers[section] : QVariant();
    return section + 1;
}

bool ResultModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_cursor && !m_failed && !m_cursor->eof();
}

void ResultModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<QString> batch;
    try {
        batch = readBatch();
    } catch (const std::exception &e) {
        // The view calls this from its own event handling, where an exception
        // must not go; the window shows the message instead.
        m_failed = true;
        emit fetchFailed(QString::fromUtf8(e.what()));
        return;
    }
    const int added = int(batch.size() / std::max<std::size_t>(1, m_kinds.size()));
    if (added == 0)
        return;
    beginInsertRows({}, m_rows, m_rows + added - 1);
    m_cells.insert(m_cells.end(), std::make_move_iterator(batch.begin()),
                   std::make_move_iterator(batch.end()));
    m_rows += added;
    endInsertRows();
}
