// The program's images: button images drawn in code, and the program's icon.
#pragma once

#include <QGuiApplication>
#include <QIcon>
#include <QPalette>

enum class IconKind
{
    OpenSql,
    SaveSql,
    RunSql,
    StopSql,
    Export,
    Browse
};

// A 16 x 16 button image; Qt derives the disabled state by greying it. The
// images drawn in ink alone (the "…" of Browse) take the button text colour
// of `palette`, so that they stay seen on a dark theme.
QIcon buttonIcon(IconKind kind, const QPalette &palette = QGuiApplication::palette());

// The program's own icon (app/icons/zarno.svg rendered at 16 to 256 pixels),
// shared by the main window and the About box.
QIcon programIcon();
