// The program's images: button images drawn in code, and the program's icon.
#pragma once

#include <QIcon>

enum class IconKind
{
    OpenSql,
    SaveSql,
    RunSql,
    StopSql,
    Export,
    Browse
};

// A 16 x 16 button image; Qt derives the disabled state by greying it.
QIcon buttonIcon(IconKind kind);

// The program's own icon (app/icons/zarno.svg rendered at 16 to 256 pixels),
// shared by the main window and the About box.
QIcon programIcon();
