// Colour contrast as WCAG 2 measures it, so that the colours this program
// derives from a palette stay readable on the palette's own background.
#pragma once

#include <QColor>

// The WCAG relative luminance of `colour` (0 for black, 1 for white).
double relativeLuminance(const QColor &colour);
// The WCAG contrast ratio of two colours, from 1 (equal) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
// `base` moved `share` (0 to 1) of the way to `towards`, channel by channel.
QColor mixedColour(const QColor &base, const QColor &towards, double share);
// `colour` itself when it reaches `minimum` against `background`; otherwise
// `colour` moved just far enough towards black or white (whichever stands
// out more from `background`) to reach it. Any background reaches 4.5.
QColor withContrast(const QColor &colour, const QColor &background, double minimum = 4.5);
