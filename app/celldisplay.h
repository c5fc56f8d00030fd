// How the data grid shows a cell: the one-line text in the grid, the tooltip,
// and the whole value for the cell viewer and the clipboard.
//
// Cells read as the export writes them, except that money has the locale's
// money format, text is cut to one line, and bytes are described ("12 bytes:
// 89 50 4E 47 …") rather than written out.
#pragma once

#include "export/celltext.h"

#include <QLocale>
#include <QString>
#include <QVariant>

#include <string>
#include <string_view>

class CellDisplay
{
public:
    CellDisplay();

    // `fieldKind` is the field's kind; a non-null cell carries its own.
    QString shortText(const Cell &cell, FieldKind fieldKind) const;
    // A glance at the value for a tooltip: at most eight lines of at most a
    // hundred characters (a longer line is broken), then " …"; bytes as rich
    // text, their size and a hex dump of the first 128 in a <pre> block.
    QString toolTip(const Cell &cell, FieldKind fieldKind) const;
    // The whole value: a QByteArray for bytes, a QString otherwise.
    QVariant fullValue(const Cell &cell, FieldKind fieldKind) const;

private:
    QString exportText(const Cell &cell) const;

    CellFormat m_format;
    QLocale m_locale;
    mutable std::string m_text; // reused for every cell
};

// "12 bytes: 89 50 4E 47 …", at most the first four bytes.
QString describeBytes(std::string_view bytes);
// Sixteen bytes a line: offset, hexadecimal, printable ASCII.
QString hexView(const QByteArray &bytes);
// "89 50 4E 47", every byte.
QString hexBytes(const QByteArray &bytes);
