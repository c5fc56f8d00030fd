// Builders shared by the pages.
#include "app/pagehelpers.h"

#include <QLabel>
#include <QToolButton>

// The position is fixed within parent, with no layout; adjustSize() after the text is set makes
// the label exactly as big as that text.
QLabel *placedLabel(QWidget *parent, const QString &text, int x, int y)
{
    auto *label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QToolButton *createToolButton(QWidget *parent, const QString &caption, const QString &hint,
                              IconKind icon, bool flat)
{
    auto *button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(hint);
    button->setIcon(buttonIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // With autoRaise a flat button draws its frame only while the mouse is over it.
    button->setAutoRaise(flat);
    return button;
}
