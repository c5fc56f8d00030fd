// Small builders shared by the main window's pages.
#pragma once

#include "app/icons.h"

#include <QString>

class QLabel;
class QToolButton;
class QWidget;

// A label at a fixed place (x, y) in `parent`, as big as its text.
QLabel *placedLabel(QWidget *parent, const QString &text, int x, int y);

// A toolbar button with a caption beside its image and `hint` as tooltip;
// flat buttons raise only under the mouse.
QToolButton *createToolButton(QWidget *parent, const QString &caption, const QString &hint,
                              IconKind icon, bool flat);
