// The About box: names the tool and its version. Created hidden with the
// main window and shown modally from the menu; closing hides it.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class Form2 : public QDialog
{
    Q_OBJECT

public:
    explicit Form2(QWidget *parent = nullptr);

    QLabel *Label1;
    QLabel *Label2;
    QLabel *Label3;
    QLabel *Label4;
    QPushButton *Button1;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Button1Click();
};
