// Handing a login question over to the user-interface thread.
#include "control/uithreadlogin.h"

#include <QCoreApplication>
#include <QThread>

std::optional<Login> UiThreadLoginPrompt::askLogin(const std::string &database,
                                                   const std::string &user)
{
    std::optional<Login> answer;
    // m_target is read on the user-interface thread only, so a window that
    // has gone away meanwhile (and cleared it) is never asked.
    auto ask = [this, &database, &user, &answer] {
        if (m_target)
            answer = m_target->askLogin(database, user);
    };
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        ask();
    else
        QMetaObject::invokeMethod(application, ask, Qt::BlockingQueuedConnection);
    return answer;
}
