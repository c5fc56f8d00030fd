// The Run SQL / Stop SQL button.
#include "app/runbutton.h"

#include "app/icons.h"

#include <algorithm>

namespace {

// Each caption has its own Alt key: Alt+R runs; Alt+Q stops (Alt+P is the
// status line's Stop, and Alt+S, T and O are taken on the page).
const QString kRunCaption = QStringLiteral("&Run SQL");
const QString kStopCaption = QStringLiteral("Stop S&QL");

} // namespace

RunButton::RunButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    // As wide as the wider caption, so the toolbar does not shift.
    setText(kStopCaption);
    setIcon(buttonIcon(IconKind::StopSql));
    const int stopWidth = sizeHint().width();
    setRunning(false);
    setMinimumWidth(std::max({80, stopWidth, sizeHint().width()}));
    connect(this, &QToolButton::clicked, this, [this] {
        if (m_running)
            emit stopRequested();
        else
            emit runRequested();
    });
}

void RunButton::setRunning(bool running)
{
    m_running = running;
    setText(running ? kStopCaption : kRunCaption);
    setIcon(buttonIcon(running ? IconKind::StopSql : IconKind::RunSql));
    setToolTip(running ? QStringLiteral("Stop the statement (Esc)") : QStringLiteral("Run SQL"));
}
