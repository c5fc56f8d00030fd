// The "Database Login" dialog and the prompt that shows it.
#include "app/logindialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The label and both line edits are children of the dialog, so Qt deletes them with it.
LoginDialog::LoginDialog(const QString &database, const QString &user, QWidget *parent)
    : QDialog(parent), m_database(new QLabel(database, this)), m_user(new QLineEdit(user, this)),
      m_password(new QLineEdit(this))
{
    setWindowTitle(tr("Database Login"));
    setModal(true);
    m_database->setObjectName(QStringLiteral("database"));
    // The database string can be selected and copied, but not edited.
    m_database->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_user->setObjectName(QStringLiteral("userName"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);

    auto *form = new QFormLayout;
    form->addRow(tr("Database:"), m_database);
    form->addRow(tr("&User Name:"), m_user);
    form->addRow(tr("&Password:"), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Given the dialog as its parent, this layout installs itself and holds the form rows above
    // the buttons.
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The user name is usually right already; the password is what is missing.
    if (user.isEmpty())
        m_user->setFocus();
    else
        m_password->setFocus();
}

LoginDialog::~LoginDialog()
{
    // This body runs before QWidget's destructor deletes the child line edits, so the field still
    // exists here.
    m_password->clear();
}

QString LoginDialog::userName() const
{
    return m_user->text();
}

QString LoginDialog::password() const
{
    return m_password->text();
}

// Each call builds and runs a new modal dialog; Cancel or closing the window gives nullopt.
std::optional<Login> LoginDialogPrompt::askLogin(const std::string &database,
                                                 const std::string &user)
{
    LoginDialog dialog(QString::fromStdString(database), QString::fromStdString(user), m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // OK returns whatever was typed, converted to UTF-8, and an empty password is returned as it
    // is.
    return Login{dialog.userName().toStdString(), dialog.password().toStdString()};
}
