// A Dialogs that answers the window's dialogs in place of a person.
#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QStringList>

#include <deque>

// Answers the window's dialogs from queues and records what it was asked.
class FakeDialogs : public Dialogs
{
public:
    std::deque<QString> openAnswers; // an empty answer cancels
    std::deque<QString> saveAnswers;
    // The file type chosen with each confirmed answer; none left: the one
    // the dialog showed stays chosen.
    std::deque<QString> filterAnswers;
    QList<FileDialogState> asked;
    QStringList errors;
    QStringList notices;
    std::deque<bool> yesNoAnswers; // none left: no
    QStringList questions;

    bool openFile(QWidget *, FileDialogState &state) override { return answer(state, openAnswers); }
    bool saveFile(QWidget *, FileDialogState &state) override { return answer(state, saveAnswers); }
    void showError(QWidget *, const QString &message) override { errors << message; }
    void showInformation(QWidget *, const QString &message) override { notices << message; }
    bool askYesNo(QWidget *, const QString &question) override
    {
        questions << question;
        if (yesNoAnswers.empty())
            return false;
        const bool yes = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return yes;
    }

private:
    bool answer(FileDialogState &state, std::deque<QString> &answers)
    {
        asked << state;
        if (answers.empty())
            return false;
        const QString name = answers.front();
        answers.pop_front();
        if (name.isEmpty())
            return false;
        state.fileName = name;
        if (!filterAnswers.empty()) {
            state.selectedFilter = filterAnswers.front();
            filterAnswers.pop_front();
        }
        return true;
    }
};
