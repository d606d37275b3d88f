#include "editing/windows/TrimWindow.h"
#include "player/windows/VideoSurfaceWidget.h"

#include "EditorWindowFixture.h"
#include "editing/windows/SelectionSlider.h"
#include "engine/base/FFmpegLoader.h"
#include "engine/base/MainThread.h"
#include "player/MediaPlayer.h"
#include "queue/BatchRun.h"
#include "queue/ConversionList.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

using namespace kavel;

namespace {

constexpr int64_t Second = 1000000;

// Two seconds of 160 x 120 at 25 fps, every picture a key frame so a seek lands on the picture
// asked for.
QString Clip(const char* stem) {
    return QString::fromStdString(
        fixtures::MakeMedia({.FileStem = stem, .Seconds = 2.0, .GopSize = 1}));
}

class TrimWindowTest : public test::EditorWindowFixture<TrimWindow> {
protected:
    void Show() {
        if (!window_)
            window_ = std::make_unique<TrimWindow>(list_, prompter_);
        window_->show();
    }

    // Pauses the preview and moves it to us (a picture of that time is on show afterwards).
    void PauseAt(int64_t us) {
        window_->Pause();
        window_->Player().Seek(us, 4, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Player().Position() >= us - 1000; },
                                    kavel::fixtures::TimeLimit(5000)))
            << window_->Player().Position();
    }
};

TEST_F(TrimWindowTest, ShowsTheRowAndTrimsWhatConvertsFromThePosition) {
    list_.Add({Clip("trim")});
    ASSERT_EQ(list_.Count(), 1);
    Show();
    ASSERT_TRUE(window_->Model().Opened());
    EXPECT_EQ(window_->windowTitle(), "Trim");
    EXPECT_EQ(window_->size(), QSize(615, 435));
    EXPECT_EQ(window_->edtStart->text(), "00:00:00.000");
    EXPECT_EQ(window_->edtEnd->text(), "00:00:02.000");
    EXPECT_EQ(window_->edtTrimLength->text(), "00:00:02.000");
    EXPECT_TRUE(window_->btnOk->isEnabled());
    EXPECT_FALSE(window_->imgbtnPlay->isEnabled());
    EXPECT_TRUE(window_->lblLength->text().startsWith("Duration:    00:00:02"));
    const int maximum = window_->trcPreview->maximum();
    EXPECT_EQ(window_->trcPreview->SelectionFirst(), 0);
    EXPECT_EQ(window_->trcPreview->SelectionLast(), maximum);

    // The keys I and O take the start and the end from the picture on show.
    PauseAt(Second);
    QTest::keyClick(window_.get(), Qt::Key_I);
    EXPECT_EQ(window_->edtStart->text(), "00:00:01.000");
    PauseAt(Second + 600000);
    QTest::keyClick(window_.get(), Qt::Key_O);
    EXPECT_EQ(window_->edtEnd->text(), "00:00:01.600");
    EXPECT_EQ(window_->edtTrimLength->text(), "00:00:00.600");
    EXPECT_EQ(window_->trcPreview->SelectionFirst(), maximum / 2);

    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    EXPECT_FALSE(window_->isVisible());
    const FilesRecord& record = list_.Row(0).Record;
    EXPECT_EQ(record.TrimStart, Second);
    EXPECT_EQ(record.TrimLength, 600000);
    EXPECT_EQ(list_.Row(0).TrimmedLength, "0");

    // What the editor set is what converts: pictures 25 to 39 of the source.
    const std::string messages = Convert();
    ASSERT_EQ(list_.Row(0).Progress, "100%") << messages;
    const fixtures::DecodedVideo output =
        fixtures::DecodeVideo(list_.Row(0).Record.DestFile.toStdString());
    ASSERT_FALSE(output.Counters.empty());
    EXPECT_EQ(output.Counters.front(), 25);
    // The output's own frame rate may differ from the source's: its last picture is the
    // source's picture at 1.56 s.
    EXPECT_NEAR(output.Counters.back(), 39, 1);
    // 0.6 s long: its first and last pictures lie 0.56 s apart.
    ASSERT_EQ(output.PtsUS.size(), output.Counters.size());
    EXPECT_NEAR(double(output.PtsUS.back() - output.PtsUS.front()), 560000.0, 45000.0);
}

// Trimming by the picture from the keyboard: Space pauses, Left and Right step one picture
// (with the seek bar focused, which would take the arrows for itself), I and O set the start
// and end, Space plays again. The key pictures lie 2 s apart.
TEST_F(TrimWindowTest, TheKeyboardStepsByThePictureAndSetsStartAndEnd) {
    list_.Add({QString::fromStdString(
        fixtures::MakeMedia({.FileStem = "trim-keys", .Seconds = 2.0, .GopSize = 50}))});
    Show();
    ASSERT_TRUE(window_->Model().Opened());
    QWidget* bar = window_->trcPreview;
    const auto counter = [&] {
        const Bitmap& frame = window_->Player().CurrentFrame();
        return fixtures::ReadFrameCounterBgr(frame.Data(), frame.Width(), frame.Height(),
                                             frame.Stride());
    };
    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_EQ(window_->Player().State(), psPause);
    EXPECT_TRUE(window_->imgbtnPlay->isEnabled());
    PauseAt(0);
    // Steps back until the first picture is the one on show (a step needs one on show).
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Player().Step(false) && counter() == 0; }));

    for (int i = 0; i < 28; ++i) QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(counter(), 28);
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(counter(), 27);
    // The bar shows the picture's place, not steps of its own.
    EXPECT_EQ(window_->trcPreview->value(),
              window_->Model().SeekBarValue(1080000, window_->trcPreview->maximum()));
    EXPECT_EQ(window_->lblPTS->text(), "Time:    00:00:01.080");
    QTest::keyClick(bar, Qt::Key_I);
    EXPECT_EQ(window_->edtStart->text(), "00:00:01.080");
    // From another control too.
    QTest::keyClick(window_->imgbtnPlay, Qt::Key_Right);
    QTest::keyClick(window_->imgbtnPlay, Qt::Key_Right);
    EXPECT_EQ(counter(), 29);
    QTest::keyClick(bar, Qt::Key_O);
    EXPECT_EQ(window_->edtEnd->text(), "00:00:01.160");
    EXPECT_EQ(window_->edtTrimLength->text(), "00:00:00.080");

    QTest::keyClick(bar, Qt::Key_Space);
    EXPECT_NE(window_->Player().State(), psPause);
    EXPECT_TRUE(window_->imgbtnpause->isEnabled());
    window_->Pause();
    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    EXPECT_EQ(list_.Row(0).Record.TrimStart, 1080000);
    EXPECT_EQ(list_.Row(0).Record.TrimLength, 80000);
}

TEST_F(TrimWindowTest, IsReusedAndEveryShowingOpensTheSelectedRowAfresh) {
    const QString first = Clip("trim");
    const QString second = QString::fromStdString(
        fixtures::MakeMedia({.FileStem = "trim-short", .Seconds = 1.0, .GopSize = 1}));
    list_.Add({first, second});
    list_.Row(1).Record.TrimStart = 200000;
    list_.Row(1).Record.TrimLength = 500000;
    list_.Select(0);
    Show();
    // Played to its end: the preview rests on the first picture without the overlays.
    window_->Play();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Model().PreviewEnded(); },
                                kavel::fixtures::TimeLimit(8000)));
    EXPECT_TRUE(window_->imgbtnPlay->isEnabled());
    QTest::mouseClick(window_->btnCancel, Qt::LeftButton);
    EXPECT_EQ(list_.Row(0).Record.TrimLength, 0);

    list_.Select(1);
    Show();
    EXPECT_FALSE(window_->Model().PreviewEnded());
    EXPECT_EQ(window_->EditedRow(), 1);
    EXPECT_EQ(window_->edtStart->text(), "00:00:00.200");
    EXPECT_EQ(window_->edtEnd->text(), "00:00:00.700");
    EXPECT_EQ(window_->edtTrimLength->text(), "00:00:00.500");
    QTest::keyClick(window_.get(), Qt::Key_Escape);
    EXPECT_FALSE(window_->isVisible());
    EXPECT_EQ(list_.Row(1).Record.TrimLength, 500000);
}

TEST_F(TrimWindowTest, SpaceOnPlayLeavesTheStartAlone) {
    list_.Add({Clip("trim")});
    Show();
    ASSERT_TRUE(window_->Model().Opened());
    ExpectSpaceTogglesWithTheFocusOnThePlayerButtons(window_->imgbtnPlay, window_->imgbtnpause);
    EXPECT_EQ(window_->edtStart->text(), "00:00:00.000");
}

// While it plays the seek bar goes along, the length stays on show after the end, and the bar
// lies below the picture, not over its bottom rows.
TEST_F(TrimWindowTest, TheSeekBarFollowsThePlayAndTheLengthStays) {
    list_.Add({Clip("trim")});
    Show();
    ASSERT_TRUE(window_->Model().Opened());
    SelectionSlider* bar = window_->trcPreview;
    EXPECT_LE(window_->imgPreview->geometry().bottom(), bar->geometry().top());
    EXPECT_LE(bar->geometry().bottom(), window_->imgbtnPlay->geometry().top());
    EXPECT_LE(window_->btnOk->geometry().bottom(), window_->height());

    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > bar->maximum() / 4; },
                                kavel::fixtures::TimeLimit(5000)))
        << bar->value() << " of " << bar->maximum();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Model().PreviewEnded(); },
                                kavel::fixtures::TimeLimit(8000)));
    EXPECT_TRUE(window_->lblLength->text().startsWith("Duration:    00:00:02"))
        << window_->lblLength->text().toStdString();
    EXPECT_EQ(window_->lblPTS->text(), "Time:    00:00:00.000");
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(bar->isEnabled());
}

TEST_F(TrimWindowTest, TheSetButtonsSayWhatTheyDoAndWhichKeyDoesTheSame) {
    list_.Add({Clip("trim")});
    Show();
    const struct {
        QPushButton* button;
        const char* does;
        const char* key;
    } cases[] = {{window_->btnOk1, "start", "key I"}, {window_->btnOk2, "end", "key O"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(c.button->toolTip().contains(QLatin1String(c.does))) << c.does;
        EXPECT_TRUE(c.button->toolTip().contains(QLatin1String(c.key))) << c.does;
    }
}

// Enter takes a typed time (it does not press Ok); one beyond the file is put back and the
// message names the file's length.
TEST_F(TrimWindowTest, TheStartAndEndMayBeTyped) {
    list_.Add({Clip("trim")});
    Show();
    ASSERT_TRUE(window_->Model().Opened());
    window_->Pause();
    const auto type = [&](QLineEdit* edit, const char* text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(text));
        QTest::keyClick(edit, Qt::Key_Return);
    };
    type(window_->edtStart, "00:00:00.400");
    EXPECT_TRUE(window_->isVisible());
    EXPECT_EQ(window_->Model().StartUs(), 400000);
    type(window_->edtEnd, "0:00:01.5");
    EXPECT_EQ(window_->Model().EndUs(), 1500000);
    EXPECT_EQ(window_->edtTrimLength->text(), "00:00:01.100");
    EXPECT_TRUE(prompter_.messages.empty());

    type(window_->edtEnd, "00:00:05.000");
    EXPECT_EQ(window_->Model().EndUs(), 1500000);
    EXPECT_EQ(window_->edtEnd->text(), "00:00:01.500");
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains("00:00:02.000"))
        << prompter_.messages[0].toStdString();

    QTest::mouseClick(window_->btnOk, Qt::LeftButton);
    EXPECT_EQ(list_.Row(0).Record.TrimStart, 400000);
    EXPECT_EQ(list_.Row(0).Record.TrimLength, 1100000);
}

// Assistive tools read the play time and the length, not a fixed name.
TEST_F(TrimWindowTest, ThePlayTimeAndLengthAreReadByAssistiveTools) {
    list_.Add({Clip("trim")});
    Show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->lblPTS->text().startsWith("Time:"); },
                                kavel::fixtures::TimeLimit(5000)));
    for (QLabel* label : {window_->lblPTS, window_->lblLength}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), label->text());
        EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
    }
}

TEST_F(TrimWindowTest, AFileThatDoesNotOpenSaysWhyAndStoresNothing) {
    const QString copy = dir_.filePath("gone.mp4");
    ASSERT_TRUE(QFile::copy(Clip("trim"), copy));
    list_.Add({copy});
    list_.Row(0).Record.TrimStart = 3 * Second;
    ASSERT_TRUE(QFile::remove(copy));
    Show();
    EXPECT_FALSE(window_->btnOk->isEnabled());
    EXPECT_FALSE(window_->btnOk1->isEnabled());
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains(copy)) << prompter_.messages[0].toStdString();
    // Return does not store anything either.
    QTest::keyClick(window_.get(), Qt::Key_Return);
    EXPECT_EQ(list_.Row(0).Record.TrimStart, 3 * Second);
}

// With several rows selected the editor offers to give the trim to all of them; a file too
// short for it is named with its reason and keeps its own.
TEST_F(TrimWindowTest, TheTrimGoesToEverySelectedFileThatCanTakeIt) {
    const QString shortClip =
        QString::fromStdString(fixtures::MakeMedia({.FileStem = "trim-short", .Seconds = 0.8}));
    list_.Add({Clip("trim-a"), Clip("trim-b"), shortClip});
    ASSERT_EQ(list_.Count(), 3);
    list_.SetSelection(0, {0, 2});
    Show();
    ASSERT_TRUE(window_->Model().Opened());
    ASSERT_TRUE(window_->btnApplyToSelected->isVisibleTo(window_.get()));
    EXPECT_EQ(window_->btnApplyToSelected->text(), "Apply to the 2 selected files");
    PauseAt(Second);
    QTest::keyClick(window_.get(), Qt::Key_I);
    window_->btnApplyToSelected->click();
    EXPECT_EQ(list_.Row(0).Record.TrimStart, Second);
    EXPECT_EQ(list_.Row(1).Record.TrimStart, 0);  // not selected
    EXPECT_EQ(list_.Row(2).Record.TrimStart, 0);  // too short
    ASSERT_EQ(prompter_.messages.size(), 1);
    EXPECT_TRUE(prompter_.messages[0].contains("trim-short"))
        << prompter_.messages[0].toStdString();
    EXPECT_TRUE(prompter_.messages[0].contains("not before the file's end"));

    // One row selected: no offer.
    list_.Select(1);
    Show();
    EXPECT_FALSE(window_->btnApplyToSelected->isVisibleTo(window_.get()));
}

}  // namespace

namespace {

// The editor grows, and the picture with it.
TEST_F(TrimWindowTest, AGrownWindowGivesThePictureTheRoom) {
    list_.Add({Clip("grow")});
    Show();
    EXPECT_EQ(window_->minimumSize(), QSize(615, 435));
    const QSize picture = window_->imgPreview->size();
    window_->resize(window_->size() + QSize(200, 150));
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->imgPreview->size(), picture + QSize(200, 150));
    EXPECT_EQ(window_->Surface().size(), window_->imgPreview->size());
}

}  // namespace
