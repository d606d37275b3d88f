#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

namespace kavel {

// The window program's texts in the user's language: our own catalog ("kavel_de.qm" and the
// like, from DefaultTranslationsFolder()) and Qt's for its standard dialogs and context menus.
// Main thread only. The translators stay installed in the application while this object lives.
class Translations {
public:
    Translations() = default;
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;
    ~Translations();

    // Installs the catalogs that match Locale's languages (LANGUAGE's list, then LANG) from
    // Folder and Qt's translations folder. A language without a catalog leaves the English
    // texts; returns whether our own catalog was found.
    bool Install(const QLocale& locale, const QString& folder);

private:
    QTranslator own_;
    QTranslator qt_;
    bool ownInstalled_ = false;
    bool qtInstalled_ = false;
};

}  // namespace kavel
