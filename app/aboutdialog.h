// The About box: names the tool and its version. Created hidden with the
// main window and shown modally from the menu; closing hides it.
#pragma once

#include <QDialog>

class QPushButton;

class AboutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDialog(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QPushButton *m_okButton;
};
