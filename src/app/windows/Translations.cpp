#include "app/windows/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace kavel {

Translations::~Translations() {
    if (ownInstalled_)
        QCoreApplication::removeTranslator(&own_);
    if (qtInstalled_)
        QCoreApplication::removeTranslator(&qt_);
}

bool Translations::Install(const QLocale& locale, const QString& folder) {
    // The user's languages in their order of preference; the first one we have a catalog for
    // wins. English is the language of the source texts, so it needs none and ends the search
    // (a user who puts it before German wants English).
    for (const QString& name : locale.uiLanguages()) {
        const QLocale language(name);
        if (language.language() == QLocale::English || language.language() == QLocale::C)
            return false;
        if (!own_.load(language, QStringLiteral("kavel"), QStringLiteral("_"), folder))
            continue;
        ownInstalled_ = QCoreApplication::installTranslator(&own_);
        // Qt's own texts (the buttons of its standard dialogs, the context menus of text
        // fields) in the same language, when Qt's translations are installed.
        if (qt_.load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            qtInstalled_ = QCoreApplication::installTranslator(&qt_);
        return ownInstalled_;
    }
    return false;
}

}  // namespace kavel
