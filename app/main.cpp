// Start-up: the application object, the main window on its settings file,
// and the event loop until the main window closes.
#include "app/logindialog.h"
#include "app/mainwindow.h"
#include "settings/windowsettings.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    MainWindow window(settingsFilePath());
    LoginDialogPrompt login(&window);
    window.setLoginPrompt(&login);
    window.show();
    return app.exec();
}
