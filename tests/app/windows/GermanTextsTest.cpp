// The window program in German: the catalog the build makes from translations/kavel_de.ts is
// loaded for a German locale, the windows show its texts, Qt's own dialogs speak German too, and
// every mnemonic still reaches its control without two controls of a window sharing a letter.
#include "app/windows/MainWindow.h"
#include "app/windows/PreferenceDialog.h"
#include "app/windows/Translations.h"
#include "common/Settings.h"
#include "common/Theme.h"
#include "common/windows/DesktopServices.h"
#include "queue/windows/CopyEditsDialog.h"
#include "support/MenuMnemonics.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kavel;

namespace {

QString BuiltTranslations() {
    return QStringLiteral(KAVEL_BIN_DIR "/translations");
}

// The mnemonic letters of a window's visible buttons and labelled controls, each with the text
// it came from; a letter given twice is reported by the caller.
QStringList MnemonicsOf(const QWidget& window, QStringList* texts) {
    QStringList letters;
    const auto add = [&](const QString& text) {
        const QString letter = QKeySequence::mnemonic(text).toString();
        if (letter.isEmpty())
            return;
        letters << letter;
        *texts << text;
    };
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window))
            add(button->text());
    }
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy() && label->isVisibleTo(&window))
            add(label->text());
    }
    return letters;
}

void ExpectLettersOfTheirOwn(const QWidget& window) {
    QStringList texts;
    const QStringList letters = MnemonicsOf(window, &texts);
    for (int i = 0; i < letters.size(); ++i) {
        const int other = letters.indexOf(letters[i], i + 1);
        EXPECT_EQ(other, -1) << texts[i].toStdString() << " and "
                             << (other >= 0 ? texts[other].toStdString() : std::string());
    }
}

// Which languages find a catalog: German in any country; English needs none (the texts of the
// sources are English); a language without a catalog keeps the English texts.
TEST(TranslationsTest, ALanguageFindsItsCatalogAndOthersKeepEnglish) {
    const struct {
        const char* Locale;
        bool Found;
        const char* Warning;
    } cases[] = {
        {"de_DE", true, "Warnung"},
        {"de_AT", true, "Warnung"},
        {"en_US", false, "Warning"},
        {"fr_FR", false, "Warning"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Locale);
        {
            Translations translations;
            EXPECT_EQ(
                translations.Install(QLocale(QString::fromLatin1(c.Locale)), BuiltTranslations()),
                c.Found);
            EXPECT_EQ(QCoreApplication::translate("kavel::Prompter", "Warning"), c.Warning);
        }
        // Gone with the object, so the next window speaks English again.
        EXPECT_EQ(QCoreApplication::translate("kavel::Prompter", "Warning"), "Warning");
    }
}

class GermanTextsTest : public testing::Test {
protected:
    GermanTextsTest() {
        loaded_ =
            translations_.Install(QLocale(QLocale::German, QLocale::Germany), BuiltTranslations());
        AppSettings settings(dir_.filePath("settings.ini"));
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetNewsFeedUrl("");  // no request leaves the test
    }

    QTemporaryDir dir_;
    Translations translations_;
    bool loaded_ = false;
    test::ScriptedPrompter prompter_;
};

TEST_F(GermanTextsTest, PreferencesSpeakGermanAndTheirMnemonicsReachTheirControls) {
    ASSERT_TRUE(loaded_);
    AppSettings settings(dir_.filePath("settings.ini"));
    DesktopServices desktop;
    PreferenceDialog dialog(settings, prompter_, desktop);
    EXPECT_EQ(dialog.windowTitle(), "Einstellungen");
    EXPECT_EQ(dialog.ckSmallSize->text(), "&Kleine Größe");
    ExpectLettersOfTheirOwn(dialog);

    dialog.show();
    EXPECT_EQ(dialog.cbFilesAtOnce->itemText(0), "Automatisch");
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // A label's letter moves the focus to its control ("Gleichzei&tig konvertierte Dateien:").
    QTest::keyClick(&dialog, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(dialog.focusWidget(), dialog.cbFilesAtOnce);
    // A check box's letter ticks it.
    const bool small = dialog.ckSmallSize->isChecked();
    QTest::keyClick(&dialog, Qt::Key_K, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.ckSmallSize->isChecked() != small; },
                                fixtures::TimeLimit(2000)));
    dialog.reject();
}

TEST_F(GermanTextsTest, MainWindowMenusSpeakGermanWithALetterOfTheirOwnEach) {
    ASSERT_TRUE(loaded_);
    MainWindow::Services services;
    services.SettingsFile = dir_.filePath("settings.ini");
    services.Prompter = &prompter_;
    MainWindow window(std::move(services));
    window.show();
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) titles << action->text();
    EXPECT_EQ(titles, QStringList({"&Datei", "&Bearbeiten", "E&xtras", "&Hilfe"}));
    // The themes keep their English names in the settings and show German ones.
    EXPECT_EQ(BuiltInTheme(5)->Name, "Green");
    EXPECT_EQ(ThemeDisplayName(*BuiltInTheme(5)), "Grün");

    test::ExpectEachMenuEntryHasALetterOfItsOwn(window,
                                                test::Named<QMenu>(window, "suiPopupMenu1"));

    // Alt+D opens "Datei", whose "&Hinzufügen" is the Add entry.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* file = test::Named<QMenu>(window, "mnuFile");
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }, fixtures::TimeLimit(2000)));
    QTest::keyClick(file, Qt::Key_Escape);
    QTest::keyClick(window.menuBar(), Qt::Key_Escape);
    EXPECT_EQ(test::Named<QAction>(window, "actAdd")->text(), "&Hinzufügen");
}

// Qt's own texts come in German too: the buttons of a standard dialog.
TEST_F(GermanTextsTest, QtsOwnButtonsSpeakGerman) {
    ASSERT_TRUE(loaded_);
    CopyEditsDialog dialog(QStringLiteral("/videos/film.mkv"));
    EXPECT_EQ(dialog.windowTitle(), "Bearbeitungen kopieren");
    EXPECT_EQ(dialog.chkTracks->text(), "Sp&uren, Untertitel und Qualität");
    auto* cancel = test::Named<QPushButton>(dialog, "btnCancel");
    EXPECT_EQ(QString(cancel->text()).remove(QLatin1Char('&')), "Abbrechen");
    ExpectLettersOfTheirOwn(dialog);

    QMessageBox box(QMessageBox::Question, QStringLiteral("?"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(QString(box.button(QMessageBox::Yes)->text()).remove(QLatin1Char('&')), "Ja");
}

}  // namespace
