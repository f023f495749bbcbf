#include <QApplication>
#include <iostream>

#include "form_orvane.h"
#include "graphical_session.h"

int main(int argc, char* argv[]) {
    if (!orvane::HasGraphicalSession(orvane::SessionEnvironmentOfProcess())) {
        std::cerr << orvane::kNoGraphicalSessionMessage << '\n';
        return 1;
    }
    QApplication application(argc, argv);
    TFormOrvane FormOrvane;
    FormOrvane.show();
    return application.exec();
}
