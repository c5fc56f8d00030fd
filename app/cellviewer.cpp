// Building the cell viewer.
#include "app/cellviewer.h"

#include "app/celldisplay.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Close emits rejected, which only hides the dialog, so the same viewer and its widgets are reused
// for each cell shown; Copy has the action role and leaves the dialog open.
CellViewer::CellViewer(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Cell"));
    m_where = new QLabel(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *copyButton =
        buttons->addButton(QStringLiteral("Copy"), QDialogButtonBox::ActionRole);
    connect(copyButton, &QPushButton::clicked, this, &CellViewer::copy);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_where);
    // A stretch of 1 gives the text area all the height the label and buttons do not need.
    layout->addWidget(m_text, 1);
    layout->addWidget(buttons);
    resize(520, 360);
}

void CellViewer::showValue(const QString &where, const QVariant &value)
{
    m_where->setText(where);
    // Bytes get a fixed-width font and no wrapping so each sixteen-byte line of the hex view keeps
    // its columns aligned, and the label gains the size, e.g. "name, row 12 (300 bytes)".
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_text->setPlainText(hexView(bytes));
        m_where->setText(
            where + QStringLiteral(" (") + QString::number(bytes.size()) +
            (bytes.size() == 1 ? QStringLiteral(" byte)") : QStringLiteral(" bytes)")));
    } else {
        // The edit is reused, so a text value puts back the dialog's own font and wrapping after a
        // byte value changed them.
        m_text->setFont(font());
        m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_text->setPlainText(value.toString());
    }
    // The viewer is not modal: showing it again raises a viewer that is already open instead of
    // opening another.
    show();
    raise();
    activateWindow();
}

QString CellViewer::text() const
{
    return m_text->toPlainText();
}

void CellViewer::copy()
{
    // For bytes this copies the hex view as shown, not the raw bytes.
    QGuiApplication::clipboard()->setText(text());
}
