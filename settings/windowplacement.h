// Where the main window may open: never past the screen's usable area.
//
// The stored left, top and width come from a file a person can edit (or from
// a larger screen, or a different scale factor), so they are fitted to the
// screen before use.
#pragma once

#include <QRect>

// The window at `left`, `top` with `width` x `height`, shrunk to at most the
// size of `available` (and at least one pixel), then moved as little as needed
// to lie inside it. Any int is accepted, which is why they do not come as a
// QRect: a QRect cannot hold a left of 191 with a width of INT_MAX. An empty
// `available` (no screen known) only bounds the size to at least one pixel.
QRect fittedToScreen(int left, int top, int width, int height, const QRect &available);
