// The cell viewer: a read-only window on one cell's whole value, text as it
// is or bytes as a hex view, with a button that copies it.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QLabel;

class CellViewer : public QDialog
{
    Q_OBJECT

public:
    explicit CellViewer(QWidget *parent = nullptr);

    // Shows `value` (QString, or QByteArray for bytes) of the cell that
    // `where` names ("name, row 12").
    void showValue(const QString &where, const QVariant &value);
    // What the viewer shows, and what Copy puts on the clipboard.
    QString text() const;

private:
    void copy();

    QLabel *m_where;
    QPlainTextEdit *m_text;
};
