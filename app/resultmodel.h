// The data grid's model: a read-only table over a cursor of its own.
//
// The grid reads through a clone of the dataset's cursor, so an export can
// walk the dataset while the grid keeps its rows. Rows are fetched in batches
// as the view asks for them (canFetchMore/fetchMore); only rows that were
// fetched are held, as display text.
#pragma once

#include "export/celltext.h"
#include "query/cursor.h"

#include <QAbstractTableModel>
#include <QLocale>

#include <memory>
#include <vector>

class ResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit ResultModel(QObject *parent = nullptr);
    ~ResultModel() override;

    // Shows `cursor` (standing on its first record) and fetches the first
    // batch. Throws QueryError when that first batch cannot be read.
    void setCursor(std::unique_ptr<Cursor> cursor);
    // Drops the cursor and every row; the grid shows nothing.
    void clear();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

    static constexpr int kBatchSize = 200;

signals:
    // Reading a later batch failed; the rows fetched so far stay.
    void fetchFailed(const QString &message);

private:
    std::vector<QString> readBatch();
    QString displayText(const Cell &cell, FieldKind fieldKind) const;

    std::unique_ptr<Cursor> m_cursor;
    CellFormat m_format;
    QLocale m_locale;
    QStringList m_headers;
    std::vector<FieldKind> m_kinds;
    // Row-major display text of the rows fetched so far.
    std::vector<QString> m_cells;
    int m_rows = 0;
    bool m_failed = false; // stop asking a cursor that has thrown
};
