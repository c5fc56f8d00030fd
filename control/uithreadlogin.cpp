// Handing a login question over to the user-interface thread, and the login
// remembered there.
#include "control/uithreadlogin.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

UiThreadLoginPrompt::~UiThreadLoginPrompt()
{
    forget();
}

template <typename Work> void UiThreadLoginPrompt::onUiThread(const Work &work)
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread())
        work();
    else
        QMetaObject::invokeMethod(application, work, Qt::BlockingQueuedConnection);
}

std::optional<Login> UiThreadLoginPrompt::askLogin(const std::string &database,
                                                   const std::string &user)
{
    std::optional<Login> answer;
    // m_target is read on the user-interface thread only, so a window that
    // has gone away meanwhile (and cleared it) is never asked.
    onUiThread([this, &database, &user, &answer] {
        if (m_remembered && m_rememberedFor == database) {
            answer = m_remembered;
            return;
        }
        if (!m_target)
            return;
        answer = m_target->askLogin(database, user);
        forget();
        if (answer) {
            m_rememberedFor = database;
            m_remembered = answer;
        }
    });
    return answer;
}

void UiThreadLoginPrompt::loginFailed(const std::string &database)
{
    onUiThread([this, &database] {
        if (m_rememberedFor == database)
            forget();
    });
}

void UiThreadLoginPrompt::forget()
{
    if (m_remembered)
        std::fill(m_remembered->password.begin(), m_remembered->password.end(), '\0');
    m_remembered.reset();
    m_rememberedFor.clear();
}
