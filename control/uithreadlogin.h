// A LoginPrompt that background work may ask: the question goes over to the
// user-interface thread, where the window's own prompt shows its dialog, and
// the task waits for the answer.
#pragma once

#include "query/loginprompt.h"

class UiThreadLoginPrompt : public LoginPrompt
{
public:
    // The prompt that asks on the user-interface thread (may be null: no
    // login). Set and read on that thread only.
    void setTarget(LoginPrompt *target) { m_target = target; }

    std::optional<Login> askLogin(const std::string &database, const std::string &user) override;

private:
    LoginPrompt *m_target = nullptr;
};
