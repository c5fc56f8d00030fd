// The result grid's column widths: fitted, grown, capped, and left alone
// once set by hand.
#include "control/columnwidths.h"

#include <algorithm>

void ColumnWidths::reset(std::size_t columns)
{
    m_fitted.assign(columns, 0);
    m_byUser.assign(columns, false);
}

void ColumnWidths::setByUser(std::size_t column)
{
    if (column < m_byUser.size())
        m_byUser[column] = true;
}

bool ColumnWidths::isSetByUser(std::size_t column) const
{
    return column < m_byUser.size() && m_byUser[column];
}

int ColumnWidths::fittedWidth(std::size_t column) const
{
    return column < m_fitted.size() ? m_fitted[column] : 0;
}

std::vector<int> ColumnWidths::grow(const std::vector<int> &wanted, Limits limits)
{
    const int maximum = std::max(limits.minimum, limits.maximum);
    std::vector<int> widths(m_fitted.size(), kKeep);
    const std::size_t columns = std::min(wanted.size(), m_fitted.size());
    for (std::size_t column = 0; column < columns; ++column) {
        if (m_byUser[column])
            continue;
        // A cap that shrank with the view since leaves a wider fit as it is.
        const int fitted = std::clamp(wanted[column], limits.minimum, maximum);
        const int width = std::max(m_fitted[column], fitted);
        if (width != m_fitted[column]) {
            m_fitted[column] = width;
            widths[column] = width;
        }
    }
    return widths;
}
