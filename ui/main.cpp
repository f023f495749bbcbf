#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "form_orvane.h"
#include "graphical_session.h"
#include "translations.h"

namespace {

// Qt's messages while the application starts, held until it has a platform.
struct HeldMessage {
    QtMsgType type;
    const char* file;
    int line;
    const char* function;
    const char* category;
    QString text;
};
std::vector<HeldMessage> heldMessages;

// No display, one named that does not answer, or a platform that is not
// installed: each ends in Qt's fatal advice to reinstall and an abort, which
// here becomes the program's one line and exit code 1, without the messages
// that led up to it.
void holdWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::cerr << orvane::NoGraphicalSessionMessage(orvane::InstallationOfProcess()) << std::endl;
        std::_Exit(1);
    }
    // The context's strings are Qt's own literals and category names, which
    // outlive the program's start.
    heldMessages.push_back({type, context.file, context.line, context.function, context.category, text});
}

}  // namespace

int main(int argc, char* argv[]) {
    const QtMessageHandler qtHandler = qInstallMessageHandler(holdWhileStarting);
    QApplication application(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage& held : heldMessages)
        qtHandler(held.type, QMessageLogContext(held.file, held.line, held.function, held.category),
                  held.text);
    heldMessages.clear();
    // Lets Wayland compositors match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(TFormOrvane::kDesktopId);
    installQtTranslations(application, QLocale::system());
    TFormOrvane FormOrvane;
    FormOrvane.show();
    return application.exec();
}
