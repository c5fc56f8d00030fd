// The program's images, drawn in code so the tree holds no binary art.
#pragma once

#include <QIcon>

enum class IconKind
{
    OpenSql,
    SaveSql,
    RunSql,
    Export,
    Browse
};

// A 16 x 16 button image; Qt derives the disabled state by greying it.
QIcon buttonIcon(IconKind kind);

// The 32 x 32 window icon shared by the main window and the About box.
QIcon windowIcon();
