// Relative luminance and contrast ratio as WCAG 2.x defines them.
#include "app/contrast.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double first = relativeLuminance(a), second = relativeLuminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor mixedColour(const QColor &base, const QColor &towards, double share)
{
    const QColor from = base.toRgb(), to = towards.toRgb();
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

QColor withContrast(const QColor &colour, const QColor &background, double minimum)
{
    if (contrastRatio(colour, background) >= minimum)
        return colour;
    const QColor black(Qt::black), white(Qt::white);
    const QColor &extreme =
        contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
    // Contrast grows steadily on the way to the extreme: halve the interval
    // until the step is below one channel level, keeping the passing end.
    double low = 0, high = 1;
    while (high - low > 1.0 / 512) {
        const double middle = (low + high) / 2;
        if (contrastRatio(mixedColour(colour, extreme, middle), background) >= minimum)
            high = middle;
        else
            low = middle;
    }
    // Rounded to whole channel levels, as QColor::name() and painting see it.
    QColor result = mixedColour(colour, extreme, high);
    result = QColor(result.red(), result.green(), result.blue());
    if (contrastRatio(result, background) < minimum)
        result = mixedColour(colour, extreme, std::min(1.0, high + 1.0 / 128));
    return QColor(result.red(), result.green(), result.blue());
}
