#include <QApplication>

#include "form_orvane.h"
#include "translations.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    installQtTranslations(application, QLocale::system());
    TFormOrvane FormOrvane;
    FormOrvane.show();
    return application.exec();
}
