#pragma once

#include "editing/BorderDetection.h"
#include "editing/CropModel.h"
#include "editing/EditorPreviewHook.h"
#include "editing/windows/EditorWindow.h"
#include "engine/picture/LatestPicture.h"
#include "player/PlayState.h"

#include <QTimer>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QToolButton;

namespace kavel {

class CropPreview;

// The crop editor: the selected row's file plays in the window's own player; each picture, with
// the row's overlays and the green rectangle of its stored crop drawn in, is fitted into the
// preview with the tracker over it. The tracker and the four spin edits show the margins being
// edited (CropModel keeps them in step and inside the picture); OK stores them, and a zoom
// chosen in the window, in the row. A new window per use. Main thread only, except the player's
// hook.
class CropWindow : public EditorWindow {
    Q_OBJECT

public:
    CropWindow(ConversionList& list, Prompter& prompter, QWidget* parent = nullptr);
    ~CropWindow() override;

    const CropModel& Model() const { return model_; }
    CropModel& Model() { return model_; }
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

public slots:
    void done(int result) override;
    void Play() override;
    void Pause() override;
    void Accept() override;
    void Detect();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Build();
    void ShowModel();
    void StateChanged(PlayState state);
    void Repaint();
    void Detected(const CropMargins& margins, int pictures, const QString& error);
    void SetDetectText(const QString& text);

    CropModel model_;
    BorderSearch search_;
    QString file_;
    EditorPreviewHook hook_;
    LatestPicture hooked_;
    uint64_t seen_ = 0;
    QTimer timer_;
    int64_t durationUs_ = 0;
    int videoWidth_ = 0;  // -1 or 0 without video
    int videoHeight_ = 0;
    bool opened_ = false;
    bool showingModel_ = false;
    bool firstShow_ = true;
};

}  // namespace kavel
