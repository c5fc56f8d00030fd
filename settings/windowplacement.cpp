// Fitting a window rectangle into a screen's available area.
#include "settings/windowplacement.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The start of a span of `length` moved into [low, low + room).
int fittedStart(int start, int length, int low, int room)
{
    const std::int64_t last = std::int64_t(low) + room - length;
    return int(std::clamp<std::int64_t>(start, low, last));
}

} // namespace

QRect fittedToScreen(int left, int top, int width, int height, const QRect &available)
{
    if (available.isEmpty()) {
        // Still a rectangle QRect can hold: its right edge must not overflow.
        const int w = int(std::clamp<std::int64_t>(width, 1, std::int64_t(INT_MAX) - left + 1));
        const int h = int(std::clamp<std::int64_t>(height, 1, std::int64_t(INT_MAX) - top + 1));
        // Corners, not a size: left + width itself may not fit in an int.
        return QRect(QPoint(left, top),
                     QPoint(int(std::int64_t(left) + w - 1), int(std::int64_t(top) + h - 1)));
    }
    const int w = std::clamp(width, 1, available.width());
    const int h = std::clamp(height, 1, available.height());
    return QRect(fittedStart(left, w, available.x(), available.width()),
                 fittedStart(top, h, available.y(), available.height()), w, h);
}
