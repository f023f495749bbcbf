// The log's context menu in the languages the tests try: two that Qt
// translates and two it does not, which stay in English.
#pragma once

#include <QStringList>
#include <vector>

namespace orvane_test {

struct MenuTranslation {
    const char* locale;
    bool translated;
    QStringList texts;
};

inline std::vector<MenuTranslation> menuTranslations() {
    const QStringList english = {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"};
    return {
        {"pl_PL",
         true,
         {"&Cofnij", "&Przywróć", "W&ytnij", "S&kopiuj", "&Wklej", "Usuń", "Zaznacz wszystko"}},
        {"de_DE",
         true,
         {"&Rückgängig", "Wieder&herstellen", "&Ausschneiden", "&Kopieren", "Einf&ügen", "Löschen",
          "Alles auswählen"}},
        {"C", false, english},
        {"sw_KE", false, english},
    };
}

}  // namespace orvane_test
