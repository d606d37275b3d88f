#include "app/windows/MainWindow.h"

#include "app/MainWindowGrowth.h"
#include "app/windows/AboutDialog.h"
#include "app/windows/DirectoryChooser.h"
#include "app/windows/FileInfoDialog.h"
#include "common/Settings.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "support/NamedChild.h"
#include "support/ScriptedPrompter.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QTreeView>

using namespace kavel;

namespace {

class MainWindowGrowthTest : public testing::Test {
protected:
    MainWindowGrowthTest() {
        AppSettings settings(dir_.filePath("settings.ini"));
        settings.SetOutPutDir(dir_.filePath("out"));
        settings.SetNewsFeedUrl("");  // no request leaves the test
    }

    // A start of the program: a window over the test's own settings file, shown.
    std::unique_ptr<MainWindow> Start() {
        MainWindow::Services services;
        services.SettingsFile = dir_.filePath("settings.ini");
        services.Prompter = &prompter_;
        auto window = std::make_unique<MainWindow>(std::move(services));
        window->show();
        return window;
    }

    // Exit through the window's own question, answered Yes.
    static void Exit(std::unique_ptr<MainWindow>& window) {
        ASSERT_TRUE(window->close());
        ASSERT_TRUE(window->ExitConfirmed());
        window.reset();
    }

    template <class T>
    static T* Find(const MainWindow& window, const char* name) {
        return test::Named<T>(window, name);
    }

    QTemporaryDir dir_;
    test::ScriptedPrompter prompter_{true};
};

// The room a larger window has goes to the list's column and to the preview; the option
// groups keep their size, the rows below them move down, Start stays in the corner, and the
// source and destination names take the list's new width.
TEST_F(MainWindowGrowthTest, TheListAndThePreviewTakeTheRoomOfALargerWindow) {
    auto window = Start();
    EXPECT_EQ(window->size(), QSize(786, 522));
    EXPECT_EQ(window->minimumSize(), QSize(786, 522));
    EXPECT_GT(window->maximumWidth(), 786) << "no longer of a fixed size";

    const auto at = [&window](const char* name) {
        return Find<QWidget>(*window, name)->geometry();
    };
    QHeaderView* header = Find<QTreeView>(*window, "lvFiles")->header();
    const int source = header->sectionSize(0);
    const int destination = header->sectionSize(3);
    const QRect list = at("lvFiles"), picture = at("pan1"), video = at("grpbxVideo"),
                audio = at("grpbxAudio"), folder = at("edDirectory"), start = at("SpeedButton1"),
                slider = at("trcPreview"), volume = at("trcVolume");

    window->resize(1400, 900);
    const WindowGrowth growth = ShareGrowth(QSize(614, 378), QSize(243, 171));
    ASSERT_GT(growth.ListWidth, 0);
    ASSERT_GT(growth.PreviewWidth, 0);
    EXPECT_EQ(at("lvFiles"), list.adjusted(0, 0, growth.ListWidth, 378));
    EXPECT_EQ(at("pan1"), picture.adjusted(0, 0, growth.PreviewWidth, 378));
    EXPECT_EQ(Find<VideoSurfaceWidget>(*window, "VideoSurface")->size(), at("pan1").size())
        << "the picture fills the grown panel";
    EXPECT_EQ(at("trcPreview").width(), slider.width() + growth.PreviewWidth);
    EXPECT_EQ(Find<QSlider>(*window, "trcPreview")->maximum(), slider.width() + growth.PreviewWidth)
        << "the position slider's range is its width";
    EXPECT_EQ(at("grpbxVideo"), video.translated(0, 378));
    EXPECT_EQ(at("grpbxAudio"), audio.translated(0, 378));
    EXPECT_EQ(at("trcVolume").size(), volume.size());
    EXPECT_EQ(at("edDirectory"), folder.adjusted(0, 378, growth.ListWidth, 378));
    EXPECT_EQ(at("SpeedButton1"), start.translated(614, 378));
    EXPECT_EQ(header->sectionSize(0) + header->sectionSize(3),
              source + destination + growth.ListWidth);

    window->resize(786, 522);
    EXPECT_EQ(at("lvFiles"), list);
    EXPECT_EQ(at("pan1"), picture);
    EXPECT_EQ(header->sectionSize(0), source);
    EXPECT_EQ(header->sectionSize(3), destination);
}

// The next start opens the window where and as large as the last exit left it, with the
// columns the user dragged, and maximized when it was; the settings' other keys stay.
TEST_F(MainWindowGrowthTest, TheNextStartOpensItAsTheLastExitLeftIt) {
    auto window = Start();
    const QRect screen = window->screen()->availableGeometry();
    const QRect left(screen.left() + 5, screen.top() + 20, 790, 560);
    ASSERT_TRUE(screen.contains(left)) << "the test screen is too small";
    window->setGeometry(left);
    QHeaderView* header = Find<QTreeView>(*window, "lvFiles")->header();
    header->resizeSection(1, 90);
    Exit(window);
    AppSettings settings(dir_.filePath("settings.ini"));
    EXPECT_EQ(settings.OutPutDir(), dir_.filePath("out"));
    EXPECT_EQ(settings.MainWindow().Rect, left);

    window = Start();
    EXPECT_EQ(window->geometry(), left);
    EXPECT_FALSE(window->isMaximized());
    header = Find<QTreeView>(*window, "lvFiles")->header();
    EXPECT_EQ(header->sectionSize(1), 90);
    window->showMaximized();
    ASSERT_TRUE(window->isMaximized());
    Exit(window);

    window = Start();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_GT(window->width(), 786);
    EXPECT_GT(Find<QTreeView>(*window, "lvFiles")->width(), 516) << "the list grew with it";
    EXPECT_EQ(window->normalGeometry(), left) << "where it goes when restored";
    Exit(window);

    // Stored off every screen (a screen since unplugged): fitted onto this one.
    StoredWindow away = settings.MainWindow();
    away.Rect = QRect(screen.right() + 3000, screen.top(), 790, 560);
    away.Maximized = false;
    away.Screen = "HDMI-9";
    settings.SetMainWindow(away);
    window = Start();
    EXPECT_TRUE(screen.contains(window->geometry())) << window->geometry().x();
    EXPECT_EQ(window->size(), QSize(790, 560));
}

// The dialogs that show a list grow with it, from the size they were drawn for; a dialog of
// fixed contents stays as it is.
TEST_F(MainWindowGrowthTest, DialogsWithAListGrowAndTheOthersStayFixed) {
    DirectoryChooser chooser(prompter_);
    chooser.show();
    const QSize drawn = chooser.size();
    EXPECT_EQ(chooser.minimumSize(), drawn);
    const QRect tree = chooser.stview_selectdir->geometry();
    const QRect ok = chooser.btnOk->geometry();
    chooser.resize(drawn + QSize(200, 300));
    EXPECT_EQ(chooser.stview_selectdir->geometry(), tree.adjusted(0, 0, 200, 300));
    EXPECT_EQ(chooser.btnOk->geometry(), ok.translated(200, 300));
    chooser.hide();
    chooser.show();
    EXPECT_EQ(chooser.size(), drawn + QSize(200, 300)) << "kept for the next choice";

    FileInfoDialog information;
    information.show();
    const QSize smallest = information.size();
    EXPECT_EQ(information.minimumSize(), smallest);
    const QSize tracks = information.lstTracks->size();
    const int field = information.edtColour->width();
    information.resize(smallest + QSize(150, 100));
    EXPECT_EQ(information.lstTracks->size(), tracks + QSize(150, 100));
    EXPECT_EQ(information.edtColour->width(), field + 150);

    const DesktopServices desktop;
    AboutDialog about(nullptr, desktop, prompter_);
    about.show();
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
}

}  // namespace
