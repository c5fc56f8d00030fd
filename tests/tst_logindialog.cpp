// The "Database Login" dialog: what it shows, that the password is masked,
// and what the prompt hands back for OK and for Cancel.
#include "app/logindialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

class TestLoginDialog : public QObject
{
    Q_OBJECT

private slots:
    void showsDatabaseAndMasksPassword();
    void prompt_data();
    void prompt();
};

void TestLoginDialog::showsDatabaseAndMasksPassword()
{
    LoginDialog dialog(QStringLiteral("host=db dbname=sales"), QStringLiteral("ann"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Database Login"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.findChild<QLabel *>("database")->text(),
             QStringLiteral("host=db dbname=sales"));
    QCOMPARE(dialog.findChild<QLineEdit *>("userName")->text(), QStringLiteral("ann"));
    QCOMPARE(dialog.findChild<QLineEdit *>("password")->echoMode(), QLineEdit::Password);
}

void TestLoginDialog::prompt_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

// The person at the keyboard changes the user, types a password and presses
// OK or Cancel while the prompt waits in its modal loop.
void TestLoginDialog::prompt()
{
    QFETCH(bool, accept);
    QTimer::singleShot(0, this, [accept] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->findChild<QLineEdit *>("userName")->setText(QStringLiteral("bob"));
        QTest::keyClicks(dialog->findChild<QLineEdit *>("password"), QStringLiteral("s3 cret"));
        auto *buttons = dialog->findChild<QDialogButtonBox *>();
        buttons->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
    });
    LoginDialogPrompt prompt(nullptr);
    std::optional<Login> login = prompt.askLogin("host=db", "ann");
    QCOMPARE(login.has_value(), accept);
    if (accept) {
        QCOMPARE(login->user, std::string("bob"));
        QCOMPARE(login->password, std::string("s3 cret"));
    }
}

QTEST_MAIN(TestLoginDialog)
#include "tst_logindialog.moc"
