#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* installQtTranslations(QCoreApplication& application, const QLocale& locale) {
    auto* translator = new QTranslator(&application);
    // Those of the Qt installed on the system, which match it; a Qt linked in
    // statically has none on the user's machine, and the program carries them.
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral(":/translations")})
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder))
            break;
    if (!translator->isEmpty() && QCoreApplication::installTranslator(translator))
        return translator;
    delete translator;
    return nullptr;
}
