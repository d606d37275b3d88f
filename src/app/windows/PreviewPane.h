#pragma once

#include "app/PreviewModel.h"
#include "player/PlayState.h"

#include <QObject>
#include <QString>

#include <cstdint>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QToolButton;
class QWidget;

namespace kavel {

class AppSettings;
class ConversionList;
class MediaPlayer;
class Prompter;
class VideoSurfaceWidget;
struct DesktopServices;

// The main window's preview pane at work: it drives the window's player from the pane's
// controls, shows the player's pictures in a VideoSurfaceWidget that fills the panel, and takes
// snapshots. The decisions are PreviewModel's; this class forwards the controls' signals to it,
// carries out its answers on the player and shows its state. It follows the conversion list
// (a removed or cleared playing row stops the preview) and asks for files through AddRequested.
//
// The controls belong to the window and must outlive the pane; the player is the window's.
// Main thread only; the player's events arrive there.
class PreviewPane : public QObject {
    Q_OBJECT

public:
    struct Controls {
        QWidget* pan1 = nullptr;
        QSlider* trcPreview = nullptr;
        QToolButton* imgbtnPlay = nullptr;
        QToolButton* imgbtnPAuse = nullptr;
        QToolButton* imgbtnStop = nullptr;
        QToolButton* imgbtnSnap = nullptr;
        QLabel* lblTime = nullptr;
        QLabel* lblPTS = nullptr;
        QCheckBox* ckMute = nullptr;
        QSlider* trcVolume = nullptr;
        QPlainTextEdit* mmoLog = nullptr;
    };

    PreviewPane(const Controls& controls, MediaPlayer& player, ConversionList& list,
                AppSettings& settings, Prompter& prompter, const DesktopServices& desktop,
                QObject* parent = nullptr);
    ~PreviewPane() override;

    const PreviewModel& Model() const { return model_; }
    VideoSurfaceWidget& Surface() { return *surface_; }

    // The buttons' operations.
    void Play();
    void Pause();
    void Stop();
    void Snapshot();
    // A double click on a row.
    void PlayRow(int row);
    // The add dialog that Play opened on an empty list has closed, having added addedCount
    // files (0 when cancelled).
    void FilesAdded(int addedCount);

protected:
    // The position slider grew or shrank with the window: its range follows its width.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Play on an empty list: the window shows its add dialog and then calls FilesAdded.
    void AddRequested();

private:
    void Open(int row);
    // False, with the player stopped and the user told why, when the row's file no longer
    // opens as media.
    bool StillReadable(int row);
    void StopPlayer();
    void Carry(const PreviewModel::PlayStep& step);
    void ShowModel();
    void Seek(int64_t target);
    void FileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                    int& screenHeight);
    void StateChanged(PlayState state);
    void AppendLog(const QString& line);
    void FollowSliderWidth();

    Controls c_;
    MediaPlayer& player_;
    ConversionList& list_;
    AppSettings& settings_;
    Prompter& prompter_;
    const DesktopServices& desktop_;
    PreviewModel model_;
    VideoSurfaceWidget* surface_ = nullptr;  // a child of pan1
    int64_t openedDuration_ = 0;
    bool openedHasPicture_ = false;
    bool showing_ = false;  // the pane sets the slider itself: no seek from that
};

}  // namespace kavel
