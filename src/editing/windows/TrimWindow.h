#pragma once

#include "editing/EditorPreviewHook.h"
#include "editing/TrimModel.h"
#include "player/PlayState.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace kavel {

class ConversionList;
class MediaPlayer;
class Prompter;
class SelectionSlider;
class VideoSurfaceWidget;

// The trim editor: the selected row's file plays in the window's own player, with the row's
// effects, overlays and crop rectangle drawn in; the user sets the start and end from the
// playing position and OK writes TrimStart, TrimLength and the row's "Trimmed Length". The
// decisions are TrimModel's. Made once and shown again for every use: each showing opens the
// row then selected. Keys: Space plays or pauses, Left and Right step one picture back or
// forward while paused (whichever control has the focus), I and O set the start and the end.
// Main thread only.
class TrimWindow : public QDialog {
    Q_OBJECT

public:
    TrimWindow(ConversionList& list, Prompter& prompter, QWidget* parent = nullptr);
    ~TrimWindow() override;

    const TrimModel& Model() const { return model_; }
    MediaPlayer& Player() { return *player_; }
    VideoSurfaceWidget& Surface() { return *surface_; }
    // The row being edited, -1 when none (the list is empty or its file did not open).
    int EditedRow() const { return row_; }

    QWidget* imgPreview = nullptr;
    SelectionSlider* trcPreview = nullptr;
    QToolButton* imgbtnPlay = nullptr;
    QToolButton* imgbtnpause = nullptr;
    QLabel* lblSourceName = nullptr;
    QLabel* lblPTS = nullptr;
    QLabel* lblLength = nullptr;
    QLineEdit* edtStart = nullptr;
    QPushButton* btnOk1 = nullptr;
    QLineEdit* edtEnd = nullptr;
    QPushButton* btnOk2 = nullptr;
    QLineEdit* edtTrimLength = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnDefault = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void done(int result) override;

    void Play();
    void Pause();
    void SetStart();
    void SetEnd();
    void Reset();
    void Accept();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void OpenSelected();
    void ShowModel();
    void StateChanged(PlayState state);
    void Seek(int value);
    // Left or Right: one picture back or forward while paused. False when not paused.
    bool Step(bool forward);

    ConversionList& list_;
    Prompter& prompter_;
    TrimModel model_;
    EditorPreviewHook hook_;
    std::unique_ptr<MediaPlayer> player_;
    VideoSurfaceWidget* surface_ = nullptr;
    int row_ = -1;
    bool settingSlider_ = false;
};

}  // namespace kavel
