// The window's one road to modal dialogs: file dialogs and message boxes.
//
// Every handler asks through a Dialogs object, so tests can answer in place
// of a person; the program's WidgetDialogs shows the real Qt dialogs and goes
// through exactly the same calls.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

// A file dialog's settings and what it remembers between showings.
struct FileDialogState
{
    QString title;         // empty: the platform's own
    QStringList filters;   // Qt form, e.g. "JavaScript File (*.js)"
    QString defaultSuffix; // without the dot
    QString fileName;      // initial name; the confirmed name after acceptance
    QString selectedFilter;
    // When set, the suffix a name typed without one gets follows the file
    // type shown (selectedFilter, then each one chosen) instead of
    // defaultSuffix.
    std::function<QString(const QString &filter)> suffixForFilter;
};

class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // Ask for a file to read or to write. On confirmation update
    // state.fileName (and the filter chosen) and return true; on cancel leave
    // the state as it was and return false.
    virtual bool openFile(QWidget *parent, FileDialogState &state) = 0;
    virtual bool saveFile(QWidget *parent, FileDialogState &state) = 0;
    // The error box: application title, error icon, the message with the
    // period rule applied.
    virtual void showError(QWidget *parent, const QString &message) = 0;
    // The information box: "Information", information icon, one OK button.
    virtual void showInformation(QWidget *parent, const QString &message) = 0;
    // A yes/no question captioned with programName(); true for yes.
    virtual bool askYesNo(QWidget *parent, const QString &question) = 0;
};

class WidgetDialogs : public Dialogs
{
public:
    bool openFile(QWidget *parent, FileDialogState &state) override;
    bool saveFile(QWidget *parent, FileDialogState &state) override;
    void showError(QWidget *parent, const QString &message) override;
    void showInformation(QWidget *parent, const QString &message) override;
    bool askYesNo(QWidget *parent, const QString &question) override;
};

// The boxes WidgetDialogs shows, built but not shown.
std::unique_ptr<QMessageBox> createErrorBox(QWidget *parent, const QString &message);
std::unique_ptr<QMessageBox> createInformationBox(QWidget *parent, const QString &message);
// The yes/no question, captioned with programName(); No is the default.
std::unique_ptr<QMessageBox> createQuestionBox(QWidget *parent, const QString &question);

// The program's name as people write it, for the titles of its own boxes.
QString programName();

// `message` with a period appended when its last byte (UTF-8) is above '.',
// so "name" and a path get one, "done." "oops!" and "x " do not.
QString withPeriod(const QString &message);

// The executable's file name up to its first period, first letter as it
// stands and the rest in lower case: "ZARNO.EXE" gives "Zarno".
QString applicationTitle();
QString applicationTitle(const QString &executablePath);
