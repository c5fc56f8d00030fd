// Building the clipboard's text from a selection.
#include "app/gridcopy.h"

#include "app/celldisplay.h"
#include "app/resultmodel.h"

#include <QAbstractItemModel>

#include <algorithm>
#include <vector>

namespace {

// Byte arrays become spaced hex; any other value is quoted only when it holds a tab, CR, LF or
// quote, with each quote doubled, so He said "hi" becomes "He said ""hi""".
QString cellText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return hexBytes(value.toByteArray());
    QString text = value.toString();
    if (text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\n')) ||
        text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('"')))
        text = QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    return text;
}

} // namespace

QString selectionAsText(const QAbstractItemModel &model, const QModelIndexList &selected)
{
    if (selected.isEmpty())
        return {};
    QModelIndexList cells = selected;
    // Sorting by row, then by column, puts the cells in reading order, so the loop below fills one
    // line at a time.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    int firstColumn = cells.front().column(), lastColumn = firstColumn;
    for (const QModelIndex &cell : cells) {
        firstColumn = std::min(firstColumn, cell.column());
        lastColumn = std::max(lastColumn, cell.column());
    }
    QString text;
    // One slot per column from the leftmost to the rightmost selected column: columns 2 and 5 give
    // four slots, and slots 1 and 2 stay empty.
    std::vector<QString> line(std::size_t(lastColumn - firstColumn + 1));
    int row = cells.front().row();
    // Joins the slots with tabs, ends the line with LF, and empties each slot for the next row.
    auto flush = [&] {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (i > 0)
                text += QLatin1Char('\t');
            text += line[i];
            line[i].clear();
        }
        text += QLatin1Char('\n');
    };
    for (const QModelIndex &cell : cells) {
        // Each skipped row still yields one line of empty cells, because flush runs once per row
        // passed.
        while (cell.row() > row) {
            flush();
            ++row;
        }
        line[std::size_t(cell.column() - firstColumn)] =
            cellText(model.data(cell, ResultModel::FullValueRole));
    }
    flush();
    return text;
}
