// The "Database Login" dialog: asks for a user name and a password when a
// database server wants one that the database string does not give.
#pragma once

#include "query/loginprompt.h"

#include <QDialog>

class QLabel;
class QLineEdit;

class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    // `database` is shown without its password; `user` is filled in.
    LoginDialog(const QString &database, const QString &user, QWidget *parent = nullptr);
    // Clears the password field, so no copy outlives the dialog longer than needed.
    ~LoginDialog() override;

    QString userName() const;
    QString password() const;

private:
    QLabel *m_database;
    QLineEdit *m_user;
    QLineEdit *m_password;
};

// The window's LoginPrompt: shows LoginDialog modally over `parent`.
class LoginDialogPrompt : public LoginPrompt
{
public:
    explicit LoginDialogPrompt(QWidget *parent) : m_parent(parent) {}
    std::optional<Login> askLogin(const std::string &database, const std::string &user) override;

private:
    QWidget *m_parent;
};
