#include <QApplication>

#include "form_orvane.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TFormOrvane FormOrvane;
    FormOrvane.show();
    return application.exec();
}
