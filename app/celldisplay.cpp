// Turning cells into the grid's texts.
#include "app/celldisplay.h"

#include <QTextDocument>

#include <algorithm>

namespace {

// Past this many characters a grid cell stops: a view cannot show more on
// one line.
constexpr qsizetype kShortLength = 200;
// A tooltip is a glance, not a reader (the cell viewer holds the whole
// value): a few lines of a readable width, so a long value neither fills the
// screen nor runs off its edge. A long line is broken into several.
constexpr qsizetype kToolTipWidth = 100;
constexpr qsizetype kToolTipLines = 8;
constexpr int kToolTipBytes = 8 * 16; // eight lines of the hex view

QString fromUtf8(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// Text fields end at their first NUL, as the export writes them.
std::string_view textPart(const Cell &cell)
{
    if (cell.kind == FieldKind::Text)
        return cell.bytes.substr(0, cell.bytes.find('\0'));
    return cell.bytes;
}

QString firstLine(std::string_view bytes)
{
    const std::size_t lineEnd = bytes.find_first_of("\r\n");
    QString line = fromUtf8(bytes.substr(0, std::min(lineEnd, std::size_t(kShortLength * 4))));
    const bool more = lineEnd != std::string_view::npos || line.size() > kShortLength ||
                      bytes.size() > std::size_t(kShortLength * 4);
    if (line.size() > kShortLength)
        line.truncate(kShortLength);
    if (more)
        line += QStringLiteral(" …");
    return line;
}

} // namespace

CellDisplay::CellDisplay() : m_format(CellFormat::system()) {}

QString CellDisplay::exportText(const Cell &cell) const
{
    m_text.clear();
    m_format.append(m_text, cell);
    return fromUtf8(m_text);
}

QString CellDisplay::shortText(const Cell &cell, FieldKind fieldKind) const
{
    if (cell.isNull)
        return {};
    switch (cell.kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        return firstLine(textPart(cell));
    case FieldKind::Binary:
        return describeBytes(cell.bytes);
    case FieldKind::Money:
        return m_locale.toCurrencyString(cell.real);
    default:
        break;
    }
    Q_UNUSED(fieldKind);
    return exportText(cell);
}

QString CellDisplay::toolTip(const Cell &cell, FieldKind fieldKind) const
{
    if (cell.isNull)
        return {};
    if (cell.kind == FieldKind::Binary) {
        // Rich text, so that the dump's columns line up in a fixed-width font.
        QString tip = QStringLiteral("<p>") +
                      describeBytes(cell.bytes).section(QLatin1Char(':'), 0, 0) +
                      QStringLiteral("</p>");
        if (cell.bytes.empty())
            return tip;
        const std::string_view shown = cell.bytes.substr(0, kToolTipBytes);
        tip += QStringLiteral("<pre>") +
               hexView(QByteArray(shown.data(), qsizetype(shown.size()))).toHtmlEscaped();
        if (shown.size() < cell.bytes.size())
            tip += QStringLiteral("\n…");
        return tip + QStringLiteral("</pre>");
    }
    // Only as much of a long text as the tooltip can show is decoded; every
    // UTF-8 character takes at most four bytes.
    constexpr std::size_t kMaxBytes = std::size_t(kToolTipWidth * kToolTipLines * 4);
    QString text;
    bool cut = false;
    if (cell.kind == FieldKind::Text || cell.kind == FieldKind::Memo) {
        const std::string_view whole = textPart(cell);
        text = fromUtf8(whole.substr(0, kMaxBytes));
        cut = whole.size() > kMaxBytes;
    } else {
        text = fullValue(cell, fieldKind).toString();
    }
    QString tip;
    qsizetype lines = 0, at = 0;
    while (at < text.size()) {
        if (lines == kToolTipLines) {
            cut = true;
            break;
        }
        qsizetype end = text.indexOf(QLatin1Char('\n'), at);
        const bool lineEnds = end >= 0 && end - at <= kToolTipWidth;
        if (!lineEnds)
            end = std::min(at + kToolTipWidth, text.size());
        QStringView line = QStringView(text).sliced(at, end - at);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (lines > 0)
            tip += QLatin1Char('\n');
        tip += line;
        ++lines;
        at = lineEnds ? end + 1 : end;
    }
    if (cut)
        tip += QStringLiteral(" …");
    // A tooltip that starts like a tag is laid out as rich text: a value
    // such as "<b>x</b>" must still show as written.
    if (Qt::mightBeRichText(tip))
        return QStringLiteral("<p style=\"white-space:pre\">") + tip.toHtmlEscaped() +
               QStringLiteral("</p>");
    return tip;
}

QVariant CellDisplay::fullValue(const Cell &cell, FieldKind fieldKind) const
{
    if (cell.isNull)
        return QString();
    switch (cell.kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        return fromUtf8(textPart(cell));
    case FieldKind::Binary:
        return QByteArray(cell.bytes.data(), qsizetype(cell.bytes.size()));
    default:
        return shortText(cell, fieldKind);
    }
}

QString describeBytes(std::string_view bytes)
{
    constexpr std::size_t kShown = 4;
    QString text = QString::number(bytes.size()) +
                   (bytes.size() == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
    if (bytes.empty())
        return text;
    const std::string_view head = bytes.substr(0, kShown);
    text += QStringLiteral(": ") + hexBytes(QByteArray(head.data(), qsizetype(head.size())));
    if (bytes.size() > kShown)
        text += QStringLiteral(" …");
    return text;
}

QString hexBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString hexView(const QByteArray &bytes)
{
    QString view;
    for (qsizetype at = 0; at < bytes.size(); at += 16) {
        const QByteArray line = bytes.mid(at, 16);
        QString ascii;
        for (char c : line)
            ascii += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QLatin1Char('.');
        if (at > 0)
            view += QLatin1Char('\n');
        view += QStringLiteral("%1  %2  %3")
                    .arg(at, 8, 16, QLatin1Char('0'))
                    .arg(hexBytes(line), -47)
                    .arg(ascii);
    }
    return view;
}
