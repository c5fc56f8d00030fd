// Small builders shared by the main window's pages.
#pragma once

#include "app/icons.h"

#include <QString>

class QToolButton;
class QWidget;

// A toolbar button with a caption beside its image and `hint` as tooltip;
// flat buttons raise only under the mouse.
QToolButton *createToolButton(QWidget *parent, const QString &caption, const QString &hint,
                              IconKind icon, bool flat);
