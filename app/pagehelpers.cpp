// Builders shared by the pages.
#include "app/pagehelpers.h"

#include <QToolButton>

QToolButton *createToolButton(QWidget *parent, const QString &caption, const QString &hint,
                              IconKind icon, bool flat)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(buttonIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(flat);
    return button;
}
