#pragma once

#include "engine/picture/Bitmap.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace kavel {

class AppSettings;
class SnapshotWriter;

// What the main window's preview pane decides, without a screen or a player: the stopped and
// paused marks, which row plays, the enabling of the four buttons, the two time texts, the
// position slider (follows the playing position, seeks where the user leaves it), the volume and
// mute keys and the pane-size picture of a snapshot. The pane's widget forwards its clicks and
// the player's events here and carries out what the answers say; every change is announced by
// Changed. Main thread only.
class PreviewModel : public QObject {
    Q_OBJECT

public:
    enum class Phase { Stopped, Playing, Paused };

    struct Buttons {
        bool Play = true;
        bool Pause = false;
        bool Stop = false;
        bool Snap = false;
        bool operator==(const Buttons&) const = default;
    };

    // What Play asks of the pane.
    struct PlayStep {
        enum Action { Nothing, Resume, AskForFiles, Open };
        Action What = Nothing;
        int Row = -1;  // for Open
    };

    // The volume a fresh installation starts with: audible, with room to go louder.
    static constexpr int FirstVolume = 96;
    static constexpr int MaxVolume = 128;

    explicit PreviewModel(AppSettings& settings);

    Phase CurrentPhase() const { return phase_; }
    Buttons EnabledButtons() const;
    // The row whose file the player holds (also at rest after its end); -1 when none.
    int PlayingRow() const { return playingRow_; }
    bool PlayAfterAdd() const { return playAfterAdd_; }
    QString TimeText() const { return timeText_; }
    QString DurationText() const { return durationText_; }
    int64_t DurationUs() const { return durationUs_; }

    // Play: resume the paused file when it is still the selected row; with an empty list ask
    // for files (and play once they are added); else open the selected row, or row 0.
    PlayStep PressPlay(int rowCount, int selectedRow);
    // The add dialog closed: added files play the selected row; a cancel forgets the request.
    PlayStep FilesAdded(int addedCount, int rowCount, int selectedRow);
    // A double click always opens the row clicked, whatever plays or rests.
    PlayStep DoubleClicked(int row);
    // The player opened the row's file (durationUs as the player reports it, -1 unknown);
    // hasPicture is false for a file without video, which has nothing to snap.
    void Opened(int row, int64_t durationUs, bool hasPicture = true);
    // The file could not be opened: the pane is stopped. Returns the message for the user.
    QString OpenFailed(const QString& fileName, const QString& reason);
    // True when the player is to pause.
    bool PressPause();
    // True when the player is to stop (nothing plays or rests otherwise).
    bool PressStop();
    // The file played to its end: the player rewinds and pauses, the pane shows stopped.
    void EndOfFile();
    // The list lost a row or all rows: true when the playing file went with them (the pane
    // stops the player); rows after a removed one move up.
    bool RowRemoved(int index);
    bool ListCleared();

    // The position slider: its range is its own width in pixels (a new width keeps the
    // handle's place in the file), enabled while a file plays and shown only for a known,
    // non-zero duration.
    void SetSliderWidth(int pixels);
    int SliderMaximum() const { return sliderMaximum_; }
    int SliderValue() const { return sliderValue_; }
    bool SliderEnabled() const { return sliderEnabled_; }
    bool SliderVisible() const { return sliderVisible_; }
    void Position(int64_t ptsUs);
    // Mouse held on the slider: it stops following the position until released, and the time
    // text shows the place under the handle while it is dragged (SliderDragged).
    void SliderPressed();
    void SliderDragged(int value);
    // The user left the slider at value (released or moved by keyboard, wheel or a click on
    // the groove): the position to seek to in microseconds, -1 when there is nothing to seek.
    int64_t SliderReleased(int value);
    int64_t SliderMovedByUser(int value);
    bool SliderDragging() const { return dragging_; }

    // The volume to show at start: "volume", or on the first start an audible one, which is
    // stored then. And whether "mute" is set.
    int StartVolume();
    bool StoredMute() const;
    // Every change is stored at once, however it was made.
    void VolumeChanged(int volume);
    void MuteChanged(bool mute);

    // The log memo's line after the prober's description.
    static QString FileOpenedLine(int64_t durationUs, int frameWidth, int frameHeight);
    // The pane-size picture of a snapshot: the frame at its own shape in the middle of a black
    // panel, touching two opposite sides, as the pane shows it.
    static Bitmap FitToPanel(const Bitmap& frame, int width, int height);
    // Saves frame (the video's size) and its panel-size copy through writer. Returns the
    // folder to open afterwards, empty when nothing was written.
    static QString TakeSnapshot(const Bitmap& frame, int panelWidth, int panelHeight,
                                SnapshotWriter& writer);

signals:
    void Changed();

private:
    void EnterStopped();
    int64_t SeekTarget(int value) const;

    AppSettings& settings_;
    Phase phase_ = Phase::Stopped;
    int playingRow_ = -1;
    bool playAfterAdd_ = false;
    int64_t durationUs_ = 0;
    QString timeText_;
    QString durationText_;
    int sliderMaximum_ = 0;
    int sliderValue_ = 0;
    bool sliderEnabled_ = false;
    bool sliderVisible_ = true;
    bool dragging_ = false;
    bool hasPicture_ = false;
};

}  // namespace kavel
