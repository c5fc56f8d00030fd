// The grid's selection as tab-separated text, for the clipboard.
#pragma once

#include <QModelIndexList>
#include <QString>

class QAbstractItemModel;

// One line per row from the first selected row to the last, one column per
// column from the first selected to the last; cells that are not selected
// stay empty. Values are whole (ResultModel::FullValueRole): bytes as
// "89 50 4E 47"; a value holding a tab, a line break or a quote is quoted
// with its quotes doubled, as spreadsheets read it. Lines end in LF.
QString selectionAsText(const QAbstractItemModel &model, const QModelIndexList &selected);
