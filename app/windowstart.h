// Whether the window can be opened at all. Without a display, Qt's platform
// plugin ends the program with abort() after several lines of its own; these
// give the user one line that says what is missing, and status 1.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Why no window can be opened when Qt would look for the desktop's display
// and none is named ("no display (DISPLAY is not set)"), or empty. Neither
// DISPLAY nor WAYLAND_DISPLAY counts when QT_QPA_PLATFORM or the command line
// (`platformChosen`: -platform or -display) says where the window goes.
QString missingDisplay(bool platformChosen);

// While it lives (around the making of the application object), a platform
// plugin that cannot start ends the program with one line, "zarno: cannot
// open a window: REASON", and status 1, instead of Qt's abort. Qt's other
// messages meanwhile are held back and passed on when it ends.
class WindowStartGuard
{
public:
    WindowStartGuard();
    ~WindowStartGuard();
    WindowStartGuard(const WindowStartGuard &) = delete;
    WindowStartGuard &operator=(const WindowStartGuard &) = delete;

private:
    QtMessageHandler m_previous;
};
