// A login prompt for tests: answers as told and remembers what it was asked.
#pragma once

#include "query/loginprompt.h"

#include <optional>
#include <string>

class FakePrompt : public LoginPrompt
{
public:
    std::optional<Login> answer;
    int asked = 0;
    int failed = 0; // times the engine said the answer was refused
    std::string database, user;

    std::optional<Login> askLogin(const std::string &db, const std::string &defaultUser) override
    {
        ++asked;
        database = db;
        user = defaultUser;
        return answer;
    }
    void loginFailed(const std::string &) override { ++failed; }
};
