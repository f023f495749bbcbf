#include <QApplication>
#include <iostream>

#include "form_orvane.h"
#include "graphical_session.h"
#include "translations.h"

int main(int argc, char* argv[]) {
    if (!orvane::HasGraphicalSession(orvane::SessionEnvironmentOfProcess())) {
        std::cerr << orvane::NoGraphicalSessionMessage(orvane::InstallationOfProcess()) << '\n';
        return 1;
    }
    QApplication application(argc, argv);
    // Lets Wayland compositors match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(TFormOrvane::kDesktopId);
    installQtTranslations(application, QLocale::system());
    TFormOrvane FormOrvane;
    FormOrvane.show();
    return application.exec();
}
