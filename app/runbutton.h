// The SQL page's "Run SQL" button, which turns into "Stop SQL" while a
// statement runs: its caption, image and tooltip change, and a click then
// asks to stop instead of to run. Beside it the status line's Stop (and
// Escape) stay, so the statement can be stopped from any page.
#pragma once

#include <QToolButton>

class RunButton : public QToolButton
{
    Q_OBJECT

public:
    explicit RunButton(QWidget *parent = nullptr);

    // Run SQL (false) or Stop SQL (true).
    void setRunning(bool running);
    bool isRunning() const { return m_running; }

signals:
    void runRequested();
    void stopRequested();

private:
    bool m_running = false;
};
