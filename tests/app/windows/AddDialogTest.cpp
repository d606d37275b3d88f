/*
 * Drives the main window's real file dialog with keystrokes. SetUp writes a settings file and
 * copies three generated media files into their own folder: a video, a wav song and an MPEG-TS
 * stream with a .m2ts ending. AddTyped queues a zero-delay timer before calling AddFromDialog.
 * That call opens the dialog modally, so the timer fires inside the dialog's loop and finds the
 * dialog as the active modal widget. The timer then points the dialog at the media folder, waits
 * for the listing, types the names and presses Return. Each case then compares the list's captions
 * with the full paths it expects.
 */
#include "app/windows/MainWindow.h"

#include "common/Settings.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ScriptedPrompter.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kavel;

namespace {

// The add dialog itself (no fake in its place), typed into as a user would.
class AddDialogTest : public testing::Test {
protected:
    void SetUp() override {
        AppSettings settings(dir_.filePath("settings.ini"));
        settings.SetOutPutDir(dir_.filePath("out"));
        // An empty news feed address, so the window makes no request during the test.
        settings.SetNewsFeedUrl("");
        Place({.FileStem = "add-video", .Seconds = 0.4}, "a.mp4");
        Place({.Container = "wav",
               .FileStem = "add-song",
               .Seconds = 0.4,
               .Video = false,
               .AudioStreams = 1},
              "song.wav");
        // A stream the program converts under an ending the filter's first entry leaves out.
        Place({.Container = "mpegts", .FileStem = "add-stream", .Seconds = 0.4}, "clip.m2ts");
        // Only the settings file and the prompter are given; the rest of the services keep their
        // defaults, so the real dialog opens.
        MainWindow::Services services;
        services.SettingsFile = dir_.filePath("settings.ini");
        services.Prompter = &prompter_;
        window_ = std::make_unique<MainWindow>(std::move(services));
        window_->show();
    }

    // The copy must succeed, or the file a case types would not exist in the folder.
    void Place(const fixtures::MediaParams& params, const char* name) {
        ASSERT_TRUE(QFile::copy(QString::fromStdString(fixtures::MakeMedia(params)),
                                media_.filePath(name)));
    }

    // Opens the add dialog on the media folder; once it lists a.mp4, types text into its name
    // box and presses Return. The names the dialog listed and its filter, as the user saw them.
    void AddTyped(const QString& text) {
        // Queued before AddFromDialog, because the dialog only exists once that call is running
        // its modal loop.
        QTimer::singleShot(0, [this, text] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Read before anything else is changed, so it is the filter the dialog opened with.
            filter_ = dialog->selectedNameFilter();
            dialog->setDirectory(media_.path());
            auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            listed_.clear();
            // The model fills in the background. The listing is rebuilt on each poll, so listed_
            // holds what was seen last.
            const bool shown = QTest::qWaitFor(
                [&] {
                    const QModelIndex root = view->rootIndex();
                    listed_.clear();
                    for (int row = 0; row < view->model()->rowCount(root); ++row)
                        listed_ << view->model()->index(row, 0, root).data().toString();
                    return listed_.contains("a.mp4");
                },
                fixtures::TimeLimit(5000));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // Rejecting the dialog lets AddFromDialog return, so a dialog that never lists the
            // folder does not hang the test.
            if (!shown || !name) {
                dialog->reject();
                FAIL() << "the dialog never listed the folder";
            }
            name->setFocus();
            // Several names in quotes, separated by spaces, select several files in the one name
            // box.
            QTest::keyClicks(name, text);
            QTest::keyClick(name, Qt::Key_Return);
        });
        window_->AddFromDialog();
    }

    QStringList Rows() const {
        QStringList rows;
        // Captions are compared as full paths of the media folder.
        for (int i = 0; i < window_->List().Count(); ++i) rows << window_->List().Row(i).Caption;
        return rows;
    }

    QTemporaryDir dir_;
    QTemporaryDir media_;
    test::ScriptedPrompter prompter_;
    std::unique_ptr<MainWindow> window_;
    QString filter_;
    QStringList listed_;
};

TEST_F(AddDialogTest, OpensOnAllMediaAndKeepsEveryTypedName) {
    const struct {
        const char* name;
        QString typed;
        QStringList added;
    } cases[] = {
        {"a video and a song", R"("a.mp4" "song.wav")", {"a.mp4", "song.wav"}},
        {"a name the filter hides beside a listed one",
         R"("a.mp4" "clip.m2ts")",
         {"a.mp4", "clip.m2ts"}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty list and no messages, so rows and errors from the case
        // before cannot count.
        window_->ClearList();
        prompter_.messages.clear();
        AddTyped(c.typed);
        EXPECT_TRUE(filter_.startsWith("All supported media")) << filter_.toStdString();
        // The wav song shows up under the first filter, while clip.m2ts is only ever typed. The
        // second case proves that a name the filter hides is still added.
        EXPECT_TRUE(listed_.contains("song.wav")) << listed_.join(' ').toStdString();
        QStringList expected;
        for (const QString& file : c.added) expected << media_.filePath(file);
        EXPECT_EQ(Rows(), expected) << c.name;
        // Any prompter message would mean a typed file was refused.
        EXPECT_TRUE(prompter_.messages.isEmpty()) << prompter_.messages.join('\n').toStdString();
    }
}

}  // namespace
