#include "queue/KeptList.h"

#include "common/IniFile.h"
#include "common/Settings.h"
#include "profiles/ProfileCatalog.h"
#include "queue/RowEdits.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace kavel;

namespace {

class KeptListTest : public testing::Test {
protected:
    KeptListTest() { settings_.SetOutPutDir(dir_.filePath("out")); }

    // Every path is media of 10 s.
    static bool Open(const QString&, int64_t* durationUs) {
        *durationUs = 10000000;
        return true;
    }

    // A file that exists, for a row's source.
    QString Source(const QString& name) {
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }

    // A row with every kind of edit and values away from the defaults.
    ListRow EditedRow(const QString& source) {
        ListRow row;
        row.Caption = source;
        row.Length = "10";
        row.TrimmedLength = "4";
        row.Destination = "clip_(new).mp4";
        row.Progress = "Failed";
        row.FailReason = "no room";
        row.Checked = false;
        FilesRecord& r = row.Record;
        r.SourceFile = source;
        r.DestFile = "/out/clip_(new).mp4";
        r.DurationSeconds = 10;
        r.TrimStart = 1000000;
        r.TrimLength = 4000000;
        r.Zoom = "pan";
        r.ZoomChosen = true;
        r.CropTop = 8;
        r.CropLeft = 16;
        r.CropBottom = 8;
        r.CropRight = 16;
        r.CropLeftEntered = 15;
        r.WatermarkText = QString::fromUtf8("Ünïcode \"quoted\"\nline");
        r.WatermarkFont.Name = "DejaVu Sans";
        r.WatermarkFont.Size = 24;
        r.WatermarkFont.Color = QColor(0x12, 0x34, 0x56);
        r.WatermarkFont.Italic = true;
        r.TextX = 10;
        r.TextY = 20;
        r.WatermarkImage = "/pictures/logo.png";
        r.ImageAlpha = 99;
        r.TransparentStyle = 2;
        r.Brightness = 300;
        r.Streams.AudioTracks = {"2", "spa"};
        r.Streams.Subtitles = StreamChoices::SubtitleMode::Burn;
        r.Streams.BurnTrack = "eng";
        r.Streams.Quality = 20;
        r.Contrast = -20;
        r.Exposure = 40;
        r.ProcessImage = true;
        return row;
    }

    QString ListPath() const { return dir_.filePath("state/list.json"); }

    QTemporaryDir dir_;
    AppSettings settings_{dir_.filePath("settings.ini")};
    ProfileCatalog profiles_{dir_.filePath("catalog.ini")};
    test::ScriptedPrompter prompter_;
    ConversionList list_{settings_, profiles_, prompter_, &KeptListTest::Open};
};

// Every value of a row comes back as it was written.
TEST_F(KeptListTest, RowsComeBackWithEveryEdit) {
    const std::vector<ListRow> rows = {EditedRow(Source("a.mp4")), ListRow{}};
    std::vector<ListRow> written = rows;
    written[1].Caption = Source("b.mp4");
    KeptListFile file(ListPath());
    QString error;
    ASSERT_TRUE(file.Write(written, &error)) << error.toStdString();
    const KeptListFile::Loaded loaded = file.Load();
    ASSERT_TRUE(loaded.Unreadable.isEmpty()) << loaded.Unreadable.toStdString();
    ASSERT_EQ(loaded.Rows.size(), 2u);
    // Written again, the rows give the same bytes: no value was lost or changed on the way.
    EXPECT_EQ(SerializeRows(loaded.Rows), SerializeRows(written));
    EXPECT_EQ(loaded.Rows[0].Record.WatermarkFont, written[0].Record.WatermarkFont);
    EXPECT_EQ(loaded.Rows[0].Record.Streams, written[0].Record.Streams);
    EXPECT_EQ(loaded.Rows[1].Record.Streams, StreamChoices{});
    EXPECT_EQ(loaded.Rows[0].Record.SourceFile, written[0].Caption);
}

// A key this version does not know is left alone, and a missing one keeps the default: a newer
// program's extra field (an audio track, say) does not stop this one reading the list.
TEST_F(KeptListTest, UnknownKeysIgnoredMissingKeysDefault) {
    const QByteArray bytes = R"({"format":"kavel-list","version":1,"future":{"a":1},
        "rows":[{"Source":"/m/a.mp4","AudioTrack":2,"TrimStart":"not a number","Contrast":5},
                {"Checked":false},
                7]})";
    std::vector<ListRow> rows;
    QString error;
    ASSERT_TRUE(ParseRows(bytes, &rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 1u);  // the row without a source and the non-row are left out
    EXPECT_EQ(rows[0].Caption, "/m/a.mp4");
    EXPECT_TRUE(rows[0].Checked);
    EXPECT_EQ(rows[0].Record.TrimStart, 0);
    EXPECT_EQ(rows[0].Record.Contrast, 5);
    EXPECT_EQ(rows[0].Record.Brightness, 255);
    EXPECT_EQ(rows[0].Record.ImageAlpha, 168);
}

// A write killed at any point leaves the list that was there: the bytes go to a temporary file
// first, and only a whole one takes the list's name.
TEST_F(KeptListTest, AWriteStoppedAnywhereLeavesTheOldList) {
    const QString a = Source("a.mp4");
    const QString b = Source("b.mp4");
    for (const ListWriteFault fault :
         {ListWriteFault::PartialWrite, ListWriteFault::BeforeRename}) {
        KeptListFile file(ListPath());
        QString error;
        ListRow old;
        old.Caption = a;
        ASSERT_TRUE(file.Write({old}, &error)) << error.toStdString();
        file.Fault = fault;
        EXPECT_FALSE(file.Write({EditedRow(a), EditedRow(b)}, &error));
        file.Fault = ListWriteFault::None;
        const KeptListFile::Loaded loaded = file.Load();
        EXPECT_TRUE(loaded.Unreadable.isEmpty()) << int(fault);
        ASSERT_EQ(loaded.Rows.size(), 1u) << int(fault);
        EXPECT_EQ(loaded.Rows[0].Caption, a);
        // The next write is whole again.
        ASSERT_TRUE(file.Write({EditedRow(a), EditedRow(b)}, &error)) << error.toStdString();
        EXPECT_EQ(file.Load().Rows.size(), 2u);
    }
}

// A list file that cannot be read is moved aside under a dated name, never removed, and the
// list starts empty; the message names the reason and where the file went.
TEST_F(KeptListTest, UnreadableListIsSetAside) {
    const auto writeBytes = [&](const QByteArray& bytes) {
        QFile file(ListPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const struct {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"corrupt", [&] { writeBytes(R"({"format":"kavel-list","version":1,"rows":[{"So)"); },
         "not a list"},
        {"newer", [&] { writeBytes(R"({"format":"kavel-list","version":99,"rows":[]})"); },
         "newer version"},
        {"someone else's", [&] { writeBytes(R"({"rows":[]})"); }, "not a list"},
        {"huge",
         [&] {
             QFile file(ListPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             ASSERT_TRUE(file.resize(KeptListMaxBytes + 1));
         },
         "more than a list can hold"},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(ListPath())); }, "not a regular file"},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(ListPath()).constData(), 0600), 0); },
         "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_.filePath("state")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("state")));
        c.make();
        const QByteArray before = QFileInfo(ListPath()).isFile() && QFileInfo(ListPath()).size() < 100
                                      ? [&] {
                                            QFile f(ListPath());
                                            f.open(QIODevice::ReadOnly);
                                            return f.readAll();
                                        }()
                                      : QByteArray();
        ListKeeper keeper(list_, ListPath());
        const RestoreReport report = keeper.Restore();
        EXPECT_EQ(list_.Count(), 0);
        EXPECT_TRUE(report.Unreadable.contains(c.reason)) << report.Unreadable.toStdString();
        ASSERT_FALSE(report.SetAsideAs.isEmpty());
        EXPECT_TRUE(QFileInfo(report.SetAsideAs).fileName().startsWith("list.json.unreadable-"));
        EXPECT_TRUE(QFileInfo::exists(report.SetAsideAs));
        EXPECT_FALSE(QFileInfo::exists(ListPath()));
        if (!before.isEmpty()) {
            QFile aside(report.SetAsideAs);
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(aside.readAll(), before);
        }
        const QString message = report.Message(ListPath());
        EXPECT_TRUE(message.contains(report.SetAsideAs)) << message.toStdString();
        EXPECT_TRUE(message.contains("The list starts empty.")) << message.toStdString();
        // The empty list is kept from now on in a file of its own.
        keeper.Flush();
        EXPECT_TRUE(QFileInfo(ListPath()).isFile());
    }
}

// At the next start: rows whose source has gone are left out and named, and a row that was being
// converted comes back checked with "Interrupted".
TEST_F(KeptListTest, RestoreLeavesOutGoneFilesAndMarksTheInterruptedRow) {
    ListRow done;
    done.Caption = Source("done.mp4");
    done.Progress = "100%";
    ListRow running = EditedRow(Source("running.mp4"));
    running.Progress = "42%";
    running.Checked = false;
    ListRow gone;
    gone.Caption = dir_.filePath("gone.mp4");
    KeptListFile file(ListPath());
    QString error;
    ASSERT_TRUE(file.Write({done, gone, running}, &error));

    ListKeeper keeper(list_, ListPath());
    const RestoreReport report = keeper.Restore();
    ASSERT_EQ(list_.Count(), 2);
    EXPECT_EQ(list_.Row(0).Progress, "100%");
    EXPECT_EQ(list_.Row(1).Progress, "Interrupted");
    EXPECT_TRUE(list_.Row(1).Checked);
    EXPECT_EQ(list_.Row(1).Record.TrimStart, 1000000);
    EXPECT_EQ(report.Gone, QStringList{gone.Caption});
    EXPECT_TRUE(report.Message(ListPath()).startsWith("1 file of the kept list is gone"));
    EXPECT_EQ(list_.Selected(), 0);
}

// The changes of one moment are one write: an add of many files writes nothing while it adds,
// and once when the moment has passed.
TEST_F(KeptListTest, ChangesAreGatheredIntoOneWrite) {
    ListKeeper keeper(list_, ListPath());
    keeper.Restore();
    QStringList paths;
    for (int i = 0; i < 50; ++i) paths << Source(QStringLiteral("clip%1.mp4").arg(i));
    ASSERT_EQ(list_.Add(paths), 50);
    list_.CheckAll();
    list_.Select(3);
    list_.Remove();
    EXPECT_EQ(keeper.File().WriteCount(), 0);
    keeper.Flush();
    EXPECT_EQ(keeper.File().WriteCount(), 1);
    keeper.Flush();  // nothing new
    EXPECT_EQ(keeper.File().WriteCount(), 1);
    std::vector<ListRow> rows;
    QString error;
    ASSERT_TRUE(KeptListFile::ReadOnly(ListPath(), &rows, &error)) << error.toStdString();
    EXPECT_EQ(rows.size(), 49u);
    list_.Clear();
    keeper.Flush();
    ASSERT_TRUE(KeptListFile::ReadOnly(ListPath(), &rows, &error));
    EXPECT_TRUE(rows.empty());
}

// A row that starts converting is written at once, so that a kill right after it finds the right
// row "Interrupted"; its progress reports then wait for the next gathered write.
TEST_F(KeptListTest, ARowThatStartsConvertingIsWrittenAtOnce) {
    ListKeeper keeper(list_, ListPath());
    keeper.Restore();
    ASSERT_EQ(list_.Add({Source("a.mp4"), Source("b.mp4")}), 2);
    EXPECT_EQ(keeper.File().WriteCount(), 0);
    list_.Row(1).Progress = "0%";
    list_.MarkRowChanged(1);
    EXPECT_EQ(keeper.File().WriteCount(), 1);
    std::vector<ListRow> rows;
    QString error;
    ASSERT_TRUE(KeptListFile::ReadOnly(ListPath(), &rows, &error));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].Progress, "0%");
    list_.Row(1).Progress = "40%";
    list_.MarkRowChanged(1);
    EXPECT_EQ(keeper.File().WriteCount(), 1);
}

// A write that fails is told once, not at every change, and again after a good one.
TEST_F(KeptListTest, AFailingWriteIsToldOnce) {
    const QString blocker = Source("not-a-folder");
    ListKeeper keeper(list_, blocker + "/list.json");
    keeper.Restore();
    QStringList told;
    QObject::connect(&keeper, &ListKeeper::WriteFailed, [&](const QString& why) { told << why; });
    for (int i = 0; i < 3; ++i) {
        list_.Add({Source(QStringLiteral("f%1.mp4").arg(i))});
        keeper.Flush();
    }
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains("cannot create the folder")) << told[0].toStdString();
    EXPECT_FALSE(keeper.LastError().isEmpty());
}

TEST_F(KeptListTest, ListPathFollowsTheSettingsFileOrTheStateFolder) {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const struct {
        const char* settings;
        const char* state;  // nullptr: unset
        QString expected;
    } cases[] = {
        {"/setups/a/kavel.ini", "/state", "/setups/a/kavel.ini.list.json"},
        {"", "/state", "/state/kavel/list.json"},
        {"", nullptr, QDir::homePath() + "/.local/state/kavel/list.json"},
        {"", "relative/state", QDir::homePath() + "/.local/state/kavel/list.json"},
    };
    for (const auto& c : cases) {
        if (c.state)
            qputenv("XDG_STATE_HOME", c.state);
        else
            qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(KeptListPath(c.settings), c.expected) << c.settings << " " << c.state;
    }
    qputenv("XDG_STATE_HOME", saved);
}

}  // namespace
