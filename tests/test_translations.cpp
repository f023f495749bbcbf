// Qt linked in statically, as on Windows, has no folder of its translations on
// the user's machine, and the program carries them in its resources. Here a
// qt.conf in the test's resources points Qt's folder where there is none.
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTranslator>
#include <memory>

#include "menu_translations.h"
#include "qt_test_main.h"
#include "translations.h"

namespace {

TEST(QtTranslations, ComeFromTheProgramWhereQtsFolderHasNone) {
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    ASSERT_TRUE(QDir(qtFolder).entryList({QStringLiteral("qtbase_*.qm")}).isEmpty())
        << qtFolder.toStdString();
    ASSERT_FALSE(QDir(QStringLiteral(":/translations")).entryList({QStringLiteral("qtbase_*.qm")}).isEmpty());

    for (const orvane_test::MenuTranslation& c : orvane_test::menuTranslations()) {
        SCOPED_TRACE(c.locale);
        const std::unique_ptr<QTranslator> translator(
            installQtTranslations(*QCoreApplication::instance(), QLocale(QLatin1String(c.locale))));
        EXPECT_EQ(translator != nullptr, c.translated);
        // The log's menu, as a text box makes it.
        QPlainTextEdit log(QStringLiteral("1954"));
        const std::unique_ptr<QMenu> menu(log.createStandardContextMenu());
        QStringList texts;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text().section(QLatin1Char('\t'), 0, 0);
        EXPECT_EQ(texts, c.texts);
    }
}

}  // namespace

ORVANE_QT_TEST_MAIN()
