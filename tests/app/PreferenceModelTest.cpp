/*
 * Checks how PreferenceModel carries the preference dialog's values between an AppSettings file
 * and the boxes it shows. Each test calls Load to fill the model from the file, edits it through
 * setters, Browse or Default, and only then calls Save to write it back. The fixture gives every
 * test its own temporary settings file. It also sets the news feed address on the shared Global()
 * object and restores the earlier Global() afterwards. News tests compare stored values with that
 * address to tell the build's own feed, the off state and the user's own feed apart.
 */
#include "app/PreferenceModel.h"

#include "common/GlobalObject.h"
#include "common/Settings.h"
#include "queue/FilesAtOnce.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace kavel;

namespace {

// The feed address the fixture hands to the build; tests compare stored and shown news values
// against it.
const QString BuiltFeed = QStringLiteral("https://feed.example.net/news/kavel.xml");

// Each test gets a fresh temporary folder, an ini file inside it and an unloaded model.
class PreferenceModelTest : public testing::Test {
protected:
    // A build given a news feed address, unless a test says otherwise.
    PreferenceModelTest() : saved_(Global()) { Global().SetNewsFeedUrl(BuiltFeed); }
    // Copying saved_ back undoes every change a test made to Global(), such as the cleared feed
    // address in the test without a built feed.
    ~PreferenceModelTest() override { Global() = saved_; }

    GlobalObject saved_;
    // dir_ is declared before settings_ because members are built in declaration order, and
    // settings_ needs dir_'s path when it is built.
    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    PreferenceModel model_;
};

// A file with nothing stored shows every box checked, quality 30 and priority Normal. Default()
// writes other values, as the test after the next one shows.
TEST_F(PreferenceModelTest, AFreshFileShowsEveryBoxQuality30NormalAndTheNews) {
    model_.Load(settings_);
    EXPECT_EQ(model_.Folder(), DefaultOutputFolder());
    EXPECT_TRUE(model_.FullSize() && model_.SmallSize() && model_.Bmp() && model_.Jpg());
    EXPECT_TRUE(model_.QualityEnabled());
    EXPECT_EQ(model_.Quality(), 30);
    EXPECT_EQ(model_.PriorityIndex(), PreferenceModel::Normal);
    EXPECT_TRUE(model_.CheckNews());
}

TEST_F(PreferenceModelTest, OneSizeAndOneFormatStayChecked) {
    model_.Load(settings_);
    struct Case {
        const char* name;
        // Members are called through pointers, so one loop covers both size boxes and both format
        // boxes.
        void (PreferenceModel::*uncheck)(bool);
        void (PreferenceModel::*other)(bool);
        bool (PreferenceModel::*box)() const;
    } cases[] = {
        {"full", &PreferenceModel::SetFullSize, &PreferenceModel::SetSmallSize,
         &PreferenceModel::FullSize},
        {"small", &PreferenceModel::SetSmallSize, &PreferenceModel::SetFullSize,
         &PreferenceModel::SmallSize},
        {"bmp", &PreferenceModel::SetBmp, &PreferenceModel::SetJpg, &PreferenceModel::Bmp},
        {"jpg", &PreferenceModel::SetJpg, &PreferenceModel::SetBmp, &PreferenceModel::Jpg},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading before each case restores all boxes to checked, so no case starts with a box
        // left unchecked by the one before.
        model_.Load(settings_);
        (model_.*c.other)(false);
        (model_.*c.uncheck)(false);
        // The other box of the pair is already unchecked, so the model refuses to uncheck this one
        // as well.
        EXPECT_TRUE((model_.*c.box)()) << "the last one stays";
        (model_.*c.other)(true);
        (model_.*c.uncheck)(false);
        EXPECT_FALSE((model_.*c.box)()) << "with the other checked it may go";
    }
    // The last case left jpg unchecked with bmp checked. Quality can be set only while the jpg box
    // is checked.
    model_.SetJpg(false);
    EXPECT_FALSE(model_.QualityEnabled());
}

TEST_F(PreferenceModelTest, QualityTakesOnly1To100) {
    model_.Load(settings_);
    // Zero, negative and above-100 values are dropped, and the quality keeps its loaded 30.
    for (const int ignored : {0, -5, 101}) {
        model_.SetQuality(ignored);
        EXPECT_EQ(model_.Quality(), 30) << ignored;
    }
    model_.SetQuality(100);
    EXPECT_EQ(model_.Quality(), 100);
    // An out-of-range stored quality is also replaced by 30 when it is loaded.
    settings_.SetJpgCmp(0);  // hand-edited
    model_.Load(settings_);
    EXPECT_EQ(model_.Quality(), 30);
}

// The stored values differ on purpose from what a fresh file shows. Default then Save stores bmp
// only, full size only, quality 20 and priority 1, and puts the build's feed back in place of an
// emptied one.
TEST_F(PreferenceModelTest, DefaultThenOkWritesTheDefaults) {
    settings_.SetSnapOutPutDir("/elsewhere");
    settings_.SetPriority(3);
    settings_.SetNewsFeedUrl(QString());
    model_.Load(settings_);
    model_.Default();
    model_.Save(settings_);
    const IniFile& ini = settings_.Ini();
    EXPECT_EQ(ini.ReadString("settings", "snapOutPutDir", "-"), DefaultOutputFolder());
    EXPECT_EQ(ini.ReadInteger("settings", "snapBmp", -1), 1);
    EXPECT_EQ(ini.ReadInteger("settings", "snapJpg", -1), 0);
    EXPECT_EQ(ini.ReadInteger("settings", "snapFullSize", -1), 1);
    EXPECT_EQ(ini.ReadInteger("settings", "snapSmallSize", -1), 0);
    EXPECT_EQ(ini.ReadInteger("settings", "jpgCmp", -1), 20);
    EXPECT_EQ(ini.ReadInteger("settings", "priority", -1), 1);
    EXPECT_EQ(settings_.NewsFeedUrl(), BuiltFeed);
}

TEST_F(PreferenceModelTest, NothingIsWrittenBeforeOkAndTheNextShowingReadsAfresh) {
    settings_.SetSnapOutPutDir("/kept");
    settings_.SetSnapSmallSize(false);
    // The whole file's text is captured so that any write at all, even of equal values, would show
    // up.
    const QString before = [&] {
        QFile file(settings_.Ini().path());
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }();
    model_.Load(settings_);
    model_.Browse("/chosen");
    EXPECT_EQ(model_.Folder(), "/chosen");
    model_.SetSmallSize(true);
    model_.SetPriority(0);
    model_.SetCheckNews(false);
    // Cancel: no Save. The file is untouched and the next showing shows what is stored.
    QFile file(settings_.Ini().path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Setters and Browse change only the model; without Save the file keeps every byte.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), before);
    model_.Load(settings_);
    EXPECT_EQ(model_.Folder(), "/kept");
    EXPECT_FALSE(model_.SmallSize());
    EXPECT_EQ(model_.PriorityIndex(), PreferenceModel::Normal);
    EXPECT_TRUE(model_.CheckNews());

    // An empty or unchanged choice of Browse keeps the field.
    model_.Browse(QString());
    EXPECT_EQ(model_.Folder(), "/kept");
}

TEST_F(PreferenceModelTest, TheNewsBoxStoresAnEmptyAddressOrRestoresTheDefault) {
    model_.Load(settings_);
    // Unchecking the news box stores the key with an empty value. This is the "off" state, which
    // is different from a missing key: a missing key reads as the build's feed.
    model_.SetCheckNews(false);
    model_.Save(settings_);
    EXPECT_TRUE(settings_.Ini().ValueExists("settings", "NewsFeedUrl"));
    EXPECT_EQ(settings_.NewsFeedUrl(), QString());
    model_.Load(settings_);
    EXPECT_FALSE(model_.CheckNews());
    model_.SetCheckNews(true);
    model_.Save(settings_);
    EXPECT_EQ(settings_.NewsFeedUrl(), BuiltFeed);
    // An address of the user's own survives an Ok with the box checked.
    settings_.SetNewsFeedUrl("https://feed.example.org/own.xml");
    model_.Load(settings_);
    model_.Save(settings_);
    EXPECT_EQ(settings_.NewsFeedUrl(), "https://feed.example.org/own.xml");
}

// Earlier versions stored a placeholder that was never a feed; it reads as the build's own.
TEST_F(PreferenceModelTest, TheStoredFeedSettingReadsAsTheBuildsFeedOffOrTheUsersOwn) {
    // Each case is a stored value (nullopt means no key at all) and the address AppSettings should
    // report for it.
    const struct {
        const char* name;
        std::optional<QString> stored;
        QString address;
    } cases[] = {
        {"missing", std::nullopt, BuiltFeed},
        {"placeholder", settings::PlaceholderNewsFeedUrl, BuiltFeed},
        {"off", QString(), QString()},
        {"own", QStringLiteral("https://own.example.net/feed.xml"),
         "https://own.example.net/feed.xml"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath("settings.ini"));
        if (c.stored)
            settings.SetNewsFeedUrl(*c.stored);
        EXPECT_EQ(settings.NewsFeedUrl(), c.address) << c.name;
        model_.Load(settings);
        // With a built feed the box can always be used, and NewsNote stays empty whatever is
        // stored.
        EXPECT_TRUE(model_.NewsAvailable()) << c.name;
        EXPECT_EQ(model_.CheckNews(), !c.address.isEmpty()) << c.name;
        EXPECT_EQ(model_.NewsNote(), "") << c.name;
    }
}

// Until the build is given a feed address, the feed is off whatever is stored, the box says
// why, and the setting is left for a build that has one.
TEST_F(PreferenceModelTest, WithoutABuiltFeedTheNewsIsOffAndTheBoxSaysWhy) {
    // Clearing the build's feed here lasts only for this test, because the fixture's destructor
    // restores Global().
    Global().SetNewsFeedUrl(QString());
    for (const std::optional<QString>& stored :
         {std::optional<QString>(), std::optional<QString>(settings::PlaceholderNewsFeedUrl),
          std::optional<QString>(BuiltFeed), std::optional<QString>(QString())}) {
        QTemporaryDir dir;
        AppSettings settings(dir.filePath("settings.ini"));
        if (stored)
            settings.SetNewsFeedUrl(*stored);
        // An empty stored value gives an empty name, and a missing key gives "missing", used in
        // the failure messages.
        const QString name = stored.value_or("missing");
        EXPECT_EQ(settings.NewsFeedUrl(), "") << name.toStdString();
        model_.Load(settings);
        EXPECT_FALSE(model_.NewsAvailable());
        EXPECT_FALSE(model_.CheckNews());
        EXPECT_EQ(model_.NewsNote(),
                  "Unavailable: this build of the program has no news feed address.");
        // Neither checking the box nor Default can turn the news on while the build has no feed.
        model_.SetCheckNews(true);
        model_.Default();
        EXPECT_FALSE(model_.CheckNews()) << name.toStdString();
        model_.Save(settings);
        // Save leaves the key as it found it: a missing key stays missing, and any stored value,
        // including the built feed, stays unchanged.
        EXPECT_EQ(settings.Ini().ValueExists("settings", "NewsFeedUrl"), stored.has_value());
        EXPECT_EQ(settings.Ini().ReadString("settings", "NewsFeedUrl", "-"), stored.value_or("-"));
    }
}

TEST_F(PreferenceModelTest, AnEmptyFolderIsStoredAsTheDefault) {
    settings_.SetSnapOutPutDir("/somewhere");
    model_.Load(settings_);
    model_.SetFolder(QString());
    model_.Save(settings_);
    // An emptied folder field is not stored as empty; Save writes DefaultOutputFolder() instead.
    EXPECT_EQ(settings_.SnapOutPutDir(), DefaultOutputFolder());
}

// "Files converted at once": "Automatic" by default, then 1 to the processors the program may
// use; a stored count beyond them shows as the most, a negative one as Automatic.
TEST_F(PreferenceModelTest, FilesAtOnceIsAutomaticOrACountUpToTheProcessors) {
    model_.Load(settings_);
    // The largest count offered equals files_at_once::Processors().
    const int most = files_at_once::Processors();
    EXPECT_EQ(model_.FilesAtOnce(), files_at_once::Automatic);
    EXPECT_EQ(model_.MaxFilesAtOnce(), most);
    const QStringList choices = model_.FilesAtOnceChoices();
    // The choices are Automatic followed by one entry for each count from 1 to most. With 4
    // processors that is Automatic, 1, 2, 3, 4: five entries.
    ASSERT_EQ(choices.size(), most + 1);
    EXPECT_EQ(choices.front(), "Automatic");
    EXPECT_EQ(choices.back(), QString::number(most));

    // Counts above most and below 1 leave the model's value unchanged.
    model_.SetFilesAtOnce(most + 1);  // ignored
    model_.SetFilesAtOnce(-1);        // ignored
    EXPECT_EQ(model_.FilesAtOnce(), files_at_once::Automatic);
    model_.SetFilesAtOnce(1);
    EXPECT_EQ(settings_.FilesAtOnce(), files_at_once::Automatic) << "written before Ok";
    model_.Save(settings_);
    EXPECT_EQ(settings_.FilesAtOnce(), 1);
    model_.Default();
    EXPECT_EQ(model_.FilesAtOnce(), files_at_once::Automatic);

    // A stored count above the limit loads as most, and a negative one loads as Automatic.
    settings_.SetFilesAtOnce(most + 5);
    model_.Load(settings_);
    EXPECT_EQ(model_.FilesAtOnce(), most);
    settings_.SetFilesAtOnce(-3);
    model_.Load(settings_);
    EXPECT_EQ(model_.FilesAtOnce(), files_at_once::Automatic);
}

}  // namespace

namespace {

// Keeping the computer awake and the notification at a run's end: on in a fresh file, each
// stored under its own key by Ok, and back on with "Default".
TEST_F(PreferenceModelTest, KeepAwakeAndNotifyAreOnByDefaultAndStoredByOk) {
    model_.Load(settings_);
    EXPECT_TRUE(model_.KeepAwake());
    EXPECT_TRUE(model_.NotifyAtEnd());
    struct Case {
        const char* key;
        void (PreferenceModel::*set)(bool);
        bool (AppSettings::*stored)() const;
    } cases[] = {
        {"KeepAwake", &PreferenceModel::SetKeepAwake, &AppSettings::KeepAwake},
        {"NotifyAtEnd", &PreferenceModel::SetNotifyAtEnd, &AppSettings::NotifyAtEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        model_.Load(settings_);
        (model_.*c.set)(false);
        model_.Save(settings_);
        // Each flag is written under an ini key named exactly like the case's key, as 0 when
        // unchecked.
        EXPECT_EQ(settings_.Ini().ReadInteger("settings", c.key, -1), 0);
        EXPECT_FALSE((settings_.*c.stored)());
        model_.Load(settings_);
        // Default brings the unchecked flag back on, and Save stores it as on.
        model_.Default();
        model_.Save(settings_);
        EXPECT_TRUE((settings_.*c.stored)());
    }
}

}  // namespace
