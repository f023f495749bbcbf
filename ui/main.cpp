#include <QApplication>

#include "form_orvane.h"
#include "translations.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // Lets Wayland compositors match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(TFormOrvane::kDesktopId);
    installQtTranslations(application, QLocale::system());
    TFormOrvane FormOrvane;
    FormOrvane.show();
    return application.exec();
}
