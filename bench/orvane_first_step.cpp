// The program's start-up as `main` does it, ending once the first step is on
// screen.
#include <QApplication>

#include "first_step.h"
#include "form_orvane.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    TFormOrvane FormOrvane;
    QuitAfterFirstStepDrawn quit(FormOrvane);
    FormOrvane.show();
    return application.exec();
}
