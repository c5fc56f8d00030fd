// The About box's fixed layout.
#include "app/aboutdialog.h"

#include "app/icons.h"
#include "app/pagehelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

AboutDialog::AboutDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About Zarno 1.0"));
    setWindowIcon(programIcon());
    setModal(true);
    move(288, 189);

    QLabel *title =
        placedLabel(this, QStringLiteral("Zarno 1.0 - Database to JavaScript convertor"), 32, 16);
    placedLabel(this, QStringLiteral("Written by the Zarno developers"), 32, 40);
    placedLabel(this, QStringLiteral("Published 2025"), 32, 64);
    QLabel *contact =
        placedLabel(this, QStringLiteral("Contact: the Zarno project's issue tracker"), 11, 112);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setGeometry(192, 72, 75, 25);
    connect(m_okButton, &QPushButton::clicked, this, &AboutDialog::accept);

    // The designed client size, widened when the platform's font makes the
    // title line longer than the box.
    const int widest = std::max({title->geometry().right(), contact->geometry().right()});
    setFixedSize(std::max(292, widest + 16), 129);
}

void AboutDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // OK has the focus, so Enter and Space press it.
    m_okButton->setFocus();
}

void AboutDialog::keyPressEvent(QKeyEvent *event)
{
    // The box has no cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
