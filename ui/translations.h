// Qt's own texts (the log's context menu, for one) in the user's language.
#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

// Installs Qt's translations for the locale and returns them, owned by the
// application; nullptr, with Qt's texts left in English, where the system has
// none for that language.
QTranslator* installQtTranslations(QCoreApplication& application, const QLocale& locale);
