#pragma once

#include "editing/BorderDetection.h"
#include "editing/CropModel.h"
#include "editing/EditorPreviewHook.h"
#include "engine/picture/LatestPicture.h"
#include "player/PlayState.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace kavel {

class ConversionList;
class CropPreview;
class MediaPlayer;
class Prompter;
class VideoSurfaceWidget;

// The crop editor: the selected row's file plays in the window's own player; each picture, with
// the row's overlays and the green rectangle of its stored crop drawn in, is fitted into the
// preview with the tracker over it. The tracker and the four spin edits show the margins being
// edited (CropModel keeps them in step and inside the picture); OK stores them, and a zoom
// chosen in the window, in the row. A new window per use. Main thread only, except the player's
// hook.
class CropWindow : public QDialog {
    Q_OBJECT

public:
    CropWindow(ConversionList& list, Prompter& prompter, QWidget* parent = nullptr);
    ~CropWindow() override;

    const CropModel& Model() const { return model_; }
    CropModel& Model() { return model_; }
    MediaPlayer& Player() { return *player_; }
    int EditedRow() const { return row_; }
    // Opens the selected row's file (done when the window is first shown).
    void OpenSelected();

    CropPreview* imgPreview = nullptr;
    QWidget* pan1 = nullptr;
    QSpinBox* spedUp = nullptr;
    QSpinBox* spedDown = nullptr;
    QSpinBox* spedLeft = nullptr;
    QSpinBox* spedRight = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnDefault = nullptr;
    // Looks for black bars over pictures spread through the file and sets the margins to them.
    QPushButton* btnDetect = nullptr;
    QLabel* lblDetect = nullptr;
    QComboBox* cmbZoom = nullptr;
    QSlider* trcPreview = nullptr;
    QToolButton* imgbtnPlay = nullptr;
    QToolButton* imgbtnpause = nullptr;
    QLabel* lblSourceName = nullptr;
    QLabel* lblLength = nullptr;
    QLabel* lblPTS = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void done(int result) override;
    void Play();
    void Pause();
    void Accept();
    void Detect();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Build();
    void ShowModel();
    void StateChanged(PlayState state);
    void Repaint();
    void Detected(const CropMargins& margins, int pictures, const QString& error);

    ConversionList& list_;
    Prompter& prompter_;
    CropModel model_;
    BorderSearch search_;
    QString file_;
    EditorPreviewHook hook_;
    LatestPicture hooked_;
    uint64_t seen_ = 0;
    std::unique_ptr<MediaPlayer> player_;
    VideoSurfaceWidget* surface_ = nullptr;
    QTimer timer_;
    int row_ = -1;
    int64_t durationUs_ = 0;
    int videoWidth_ = 0;  // -1 or 0 without video
    int videoHeight_ = 0;
    bool opened_ = false;
    bool showingModel_ = false;
    bool settingSlider_ = false;
    bool firstShow_ = true;
};

}  // namespace kavel
