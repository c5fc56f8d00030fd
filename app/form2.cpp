// The About box's fixed layout.
#include "app/form2.h"

#include "app/icons.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <algorithm>

namespace {

QLabel *placedLabel(QWidget *parent, const char *name, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

} // namespace

Form2::Form2(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("About Zarno 1.0"));
    setWindowIcon(windowIcon());
    setModal(true);
    move(288, 189);

    Label1 = placedLabel(this, "Label1",
                         QStringLiteral("Zarno 1.0 - Database to JavaScript convertor"), 32, 16);
    Label2 = placedLabel(this, "Label2", QStringLiteral("Written by the Zarno developers"), 32, 40);
    Label3 = placedLabel(this, "Label3", QStringLiteral("Published 2025"), 32, 64);
    Label4 = placedLabel(this, "Label4",
                         QStringLiteral("Contact: the Zarno project's issue tracker"), 11, 112);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(192, 72, 75, 25);
    connect(Button1, &QPushButton::clicked, this, &Form2::Button1Click);

    // The designed client size, widened when the platform's font makes the
    // title line longer than the box.
    const int widest = std::max({Label1->geometry().right(), Label4->geometry().right()});
    setFixedSize(std::max(292, widest + 16), 129);
}

void Form2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // OK has the focus, so Enter and Space press it.
    Button1->setFocus();
}

void Form2::keyPressEvent(QKeyEvent *event)
{
    // The box has no cancel button: Escape does nothing.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form2::Button1Click()
{
    accept();
}
