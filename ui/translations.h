// Qt's own texts (the log's context menu, for one) in the user's language.
#pragma once

#include <QLocale>

class QCoreApplication;
class QTranslator;

// Installs Qt's translations for the locale and returns them, owned by the
// application; from Qt's own folder, or where that has none, from the
// program's resources (:/translations, where the build put them). nullptr,
// with Qt's texts left in English, where neither has that language.
QTranslator* installQtTranslations(QCoreApplication& application, const QLocale& locale);
