/*
 * Checks TracksModel, which loads one list row's tracks for a profile code, offers audio check
 * boxes and subtitle modes according to what that profile can write, and stores the choices in the
 * row's StreamChoices with Apply, from which a later Load reads them back. Also checks the texts
 * that StreamChoicesText and RowWritesText build for the list's tooltip, and the list model's
 * tooltip, which reads tracks on another thread and announces the cell when they arrive. Every
 * test starts from one Matroska film with English and Spanish audio, the Spanish marked default,
 * and one English subtitle track, added as row 0.
 */
#include "queue/TracksModel.h"

#include "engine/base/FFmpegLoader.h"
#include "profiles/ProfileSeed.h"
#include "queue/ConversionList.h"
#include "queue/ConversionListModel.h"
#include "queue/FileTracksCache.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace kavel {
namespace {

using Mode = StreamChoices::SubtitleMode;

class TracksModelTest : public testing::Test, public test::ProgramFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
        // The languages follow the streams in order: untagged video, the two audio tracks, then
        // the subtitle; DefaultAudioStream 1 marks the second audio track, which the lines below
        // show as "audio track 2 (spa, ..., default)".
        film_ = QString::fromStdString(
            fixtures::MakeMedia({.Container = "matroska",
                                 .Seconds = 0.4,
                                 .AudioStreams = 2,
                                 .SubtitleStreams = 1,
                                 .StreamLanguages = {"", "eng", "spa", "eng"},
                                 .DefaultAudioStream = 1}));
        // Add returns how many files it took: exactly the one film.
        ASSERT_EQ(list_.Add({film_}), 1);
    }

    QString film_;
};

// Today's MP4 profile: several tracks, subtitles kept by default; a device profile: one track,
// no soft subtitles to offer.
TEST_F(TracksModelTest, ProfilesDecideWhatIsOffered) {
    TracksModel today(list_, catalog_, 600);
    ASSERT_TRUE(today.Load(0)) << today.Error().toStdString();
    EXPECT_EQ(today.AudioLines(), (QStringList{"audio track 1 (eng, aac, 2 channels)",
                                               "audio track 2 (spa, aac, 2 channels, default)"}));
    // Only the default-marked track starts checked.
    EXPECT_FALSE(today.AudioChecked(0));
    EXPECT_TRUE(today.AudioChecked(1)) << "the default-marked track";
    EXPECT_EQ(
        today.SubtitleModeTexts(),
        (QStringList{"Keep as soft subtitles", "Burn one into the pictures", "No subtitles"}));
    EXPECT_EQ(today.SubtitleModeIndex(), 0);
    // The burn track choice is only enabled in the burn mode; setting index 1 on profile 600
    // enables it in the next test.
    EXPECT_FALSE(today.BurnTrackEnabled());
    today.SetAudioChecked(0, true);
    EXPECT_TRUE(today.AudioChecked(0) && today.AudioChecked(1));

    TracksModel device(list_, catalog_, 1);
    ASSERT_TRUE(device.Load(0));
    EXPECT_EQ(device.SubtitleModeTexts(),
              (QStringList{"Burn one into the pictures", "No subtitles"}));
    // Without the keep mode the list is one shorter, so index 1 here is "No subtitles", while on
    // profile 600 the same index means burning.
    EXPECT_EQ(device.SubtitleModeIndex(), 1);
    device.SetAudioChecked(0, true);
    EXPECT_TRUE(device.AudioChecked(0));
    EXPECT_FALSE(device.AudioChecked(1)) << "one track: checking one unchecks the other";
    device.SetAudioChecked(0, false);
    EXPECT_TRUE(device.AudioChecked(0)) << "the last checked track stays";
}

TEST_F(TracksModelTest, ApplyWritesTheRowsChoicesAndLoadReadsThemBack) {
    int changes = 0;
    // Counts only row 0's notices; Apply below must announce its change exactly once.
    QObject::connect(&list_, &ConversionList::RowChanged, [&](int row) { changes += row == 0; });
    TracksModel model(list_, catalog_, 600);
    ASSERT_TRUE(model.Load(0));
    model.SetAudioChecked(0, true);
    model.SetAudioChecked(1, false);
    model.SetSubtitleModeIndex(1);
    EXPECT_TRUE(model.BurnTrackEnabled());
    EXPECT_EQ(model.Summary().toStdString(),
              "Writes audio track 1 (eng, aac, 2 channels); burns subtitle track 1 (eng, subrip) "
              "into the pictures.");
    model.Apply();
    EXPECT_EQ(changes, 1);
    const StreamChoices& choices = list_.Row(0).Record.Streams;
    // Tracks are stored as the numbers shown to the user, counting from 1, so the first audio
    // track is "1".
    EXPECT_EQ(choices.AudioTracks, QStringList{"1"});
    EXPECT_EQ(choices.Subtitles, Mode::Burn);
    // Burning picks the only subtitle track, stored as "1", although no burn track was chosen.
    EXPECT_EQ(choices.BurnTrack, "1");

    // A fresh model sees the choices only through the row, which shows that Apply wrote them
    // there.
    TracksModel again(list_, catalog_, 600);
    ASSERT_TRUE(again.Load(0));
    EXPECT_TRUE(again.AudioChecked(0));
    EXPECT_FALSE(again.AudioChecked(1));
    EXPECT_EQ(again.SubtitleModeIndex(), 1);
}

// Empty choices give empty text; listed tracks are joined by ", "; no tracks means the default
// one; a quality of -1 is left out and any other quality is named.
TEST(StreamChoicesText, SaysWhatARowWrites) {
    const auto choices = [](QStringList tracks, Mode subtitles, QString burn, int quality) {
        StreamChoices made;
        made.AudioTracks = std::move(tracks);
        made.Subtitles = subtitles;
        made.BurnTrack = std::move(burn);
        made.Quality = quality;
        return made;
    };
    const struct {
        StreamChoices Choices;
        const char* Text;
    } cases[] = {
        {{}, ""},
        {choices({"1", "spa"}, Mode::Profile, "", -1),
         "Writes audio tracks 1, spa; subtitles as the profile writes them"},
        {choices({}, Mode::Burn, "2", -1),
         "Writes the default audio track; subtitle track 2 burned in"},
        {choices({"eng"}, Mode::None, "", 20), "Writes audio track eng; no subtitles; quality 20"},
    };
    for (const auto& test : cases) EXPECT_EQ(StreamChoicesText(test.Choices), test.Text);
}

TEST_F(TracksModelTest, NoRowOrAFileThatDoesNotOpenIsSaid) {
    TracksModel model(list_, catalog_, 600);
    // -1 stands for no selected row.
    EXPECT_FALSE(model.Load(-1));
    EXPECT_EQ(model.Error(), "Please select a file first.");
    // With the caption pointing nowhere Load fails, so it opens the file at the caption's path;
    // the error's wording is not checked.
    list_.Row(0).Caption = QStringLiteral("/nonexistent/film.mkv");
    EXPECT_FALSE(model.Load(0));
    EXPECT_FALSE(model.Error().isEmpty());
}

// The row's tooltip says what it writes also when left at the file's and profile's defaults,
// a subtitle file beside the film among its subtitle tracks, and how sure its size is: a
// quality gives only an estimate.
TEST_F(TracksModelTest, RowWritesTextAtTheDefaults) {
    QTemporaryDir folder;
    const QString film = folder.filePath("film.mkv");
    ASSERT_TRUE(QFile::copy(film_, film));
    // Named after the film with a language part, the subtitle file beside it is offered as a
    // second subtitle track, "fra", with its file name.
    QFile beside(folder.filePath("film.fr.srt"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.write("1\n00:00:00,000 --> 00:00:00,300\nBonjour\n\n");
    beside.close();
    list_.Clear();
    ASSERT_EQ(list_.Add({film}), 1);
    // The size estimate needs a length; the generated film's own length is not used here.
    list_.Row(0).Record.DurationSeconds = 60;  // a minute, for a size to work out

    // As choosing a profile stores its defaults.
    settings_.SetFormat("600", "");
    SeedProfileDefaults(settings_.Ini(), catalog_, 600);
    // Two lines: what the row writes, then what its size will be.
    const QStringList today = RowWritesText(list_, 0).split('\n');
    ASSERT_EQ(today.size(), 2);
    EXPECT_EQ(today[0].toStdString(),
              "Writes audio track 2 (spa, aac, 2 channels, default); keeps subtitle track 1 (eng, "
              "subrip), subtitle track 2 (fra, subrip, file film.fr.srt) as soft subtitles.");
    EXPECT_TRUE(
        today[1].startsWith("Destination size: only an estimate, the pictures are converted at "
                            "quality "))
        << today[1].toStdString();

    TracksModel model(list_, catalog_, 600);
    ASSERT_TRUE(model.Load(0));
    // The model lists the file beside the film as well, two subtitle tracks in all.
    EXPECT_EQ(model.SubtitleLines().size(), 2);

    // The device profile: one track, no subtitles, a size from its bit rates.
    settings_.SetFormat("0", "iPod Video MPEG-4 (*.mp4)");
    SeedProfileDefaults(settings_.Ini(), catalog_, 0);
    const QStringList device = RowWritesText(list_, 0).split('\n');
    ASSERT_EQ(device.size(), 2);
    EXPECT_EQ(device[0].toStdString(),
              "Writes audio track 2 (spa, aac, 2 channels, default); no subtitles.");
    // A device profile's size comes from bit rates, so it is "about" a figure rather than only an
    // estimate.
    EXPECT_TRUE(device[1].startsWith("Destination size: about ")) << device[1].toStdString();
    EXPECT_TRUE(device[1].endsWith(" kbit/s.")) << device[1].toStdString();
}

// The list's tooltip never waits for a probe: until the file's tracks are read on the cache's
// own thread it says so, and once they are the cell is announced and tells what the row writes.
TEST_F(TracksModelTest, TheTooltipReadsTheTracksOffTheMainThread) {
    // The read's result comes back as an event: an application to deliver it.
    int argc = 1;
    // argv and argc must outlive the application, which keeps them; an application already running
    // is reused instead.
    char name[] = "tests_queue";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> application;
    if (!QCoreApplication::instance())
        application = std::make_unique<QCoreApplication>(argc, argv);
    settings_.SetFormat("600", "");
    SeedProfileDefaults(settings_.Ini(), catalog_, 600);
    ConversionListModel model(list_);
    std::vector<QModelIndex> changed;
    QEventLoop loop;
    // The first cell announced is recorded, and the loop stops as soon as one arrives.
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &loop,
                     [&](const QModelIndex& first) {
                         changed.push_back(first);
                         loop.quit();
                     });
    const QModelIndex source = model.index(0, 0);
    // While the tracks are unread, the tooltip's first line is the file's path and its last line
    // says they are being read.
    const QStringList first = model.data(source, Qt::ToolTipRole).toString().split('\n');
    EXPECT_EQ(first.front(), film_);
    EXPECT_EQ(first.back(), "Reading the file's tracks...");
    // If no announcement ever arrives, the loop ends after 20 seconds and the size check below
    // fails.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);  // a limit, not a wait
    loop.exec();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed.front(), source);
    const QStringList read = model.data(source, Qt::ToolTipRole).toString().split('\n');
    ASSERT_GE(read.size(), 3);
    EXPECT_TRUE(read[1].startsWith("Writes audio track 2 (spa")) << read[1].toStdString();
    EXPECT_TRUE(read[2].startsWith("Destination size: ")) << read[2].toStdString();
    // Asked again, it answers from what was read.
    EXPECT_EQ(model.data(source, Qt::ToolTipRole).toString().split('\n'), read);
    EXPECT_EQ(changed.size(), 1u);
}

}  // namespace
}  // namespace kavel
