// A LoginPrompt that background work may ask: the question goes over to the
// user-interface thread, where the window's own prompt shows its dialog, and
// the task waits for the answer.
//
// It remembers the login given last, for the database it was given for, so
// that connecting to that database again (after the server restarted, or
// the connection broke) asks nobody. A login the server refuses is
// forgotten, and the workbench forgets it when the database string changes
// or the window closes. The login lives in memory only.
#pragma once

#include "query/loginprompt.h"

class UiThreadLoginPrompt : public LoginPrompt
{
public:
    ~UiThreadLoginPrompt() override;

    // The prompt that asks on the user-interface thread (may be null: no
    // login). Set and read on that thread only.
    void setTarget(LoginPrompt *target) { m_target = target; }

    std::optional<Login> askLogin(const std::string &database, const std::string &user) override;
    void loginFailed(const std::string &database) override;
    // Drops the login remembered, its password overwritten first. On the
    // user-interface thread.
    void forget();

private:
    // Runs `work` on the user-interface thread and waits for it.
    template <typename Work> void onUiThread(const Work &work);

    LoginPrompt *m_target = nullptr;
    // What the target answered last, and for which database (as askLogin()
    // names it); touched on the user-interface thread only.
    std::string m_rememberedFor;
    std::optional<Login> m_remembered;
};
