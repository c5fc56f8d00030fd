// Start-up: the application object, the main window on its settings file,
// and the event loop until the main window closes.
#include "app/form1.h"
#include "app/logindialog.h"
#include "settings/windowsettings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 form1(settingsFilePath());
    LoginDialogPrompt login(&form1);
    form1.setLoginPrompt(&login);
    form1.show();
    return app.exec();
}
