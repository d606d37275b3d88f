#pragma once

#include "editing/EditorPreviewHook.h"
#include "editing/TrimModel.h"
#include "editing/windows/EditorWindow.h"
#include "player/PlayState.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace kavel {

class SelectionSlider;

// The trim editor: the selected row's file plays in the window's own player, with the row's
// effects, overlays and crop rectangle drawn in; the user sets the start and end from the
// playing position and OK writes TrimStart, TrimLength and the row's "Trimmed Length". The
// decisions are TrimModel's. Made once and shown again for every use: each showing opens the
// row then selected. Keys: Space plays or pauses, Left and Right step one picture back or
// forward while paused (whichever control has the focus), I and O set the start and the end,
// which may also be typed.
// Main thread only.
class TrimWindow : public EditorWindow {
    Q_OBJECT

public:
    TrimWindow(ConversionList& list, Prompter& prompter, QWidget* parent = nullptr);
    ~TrimWindow() override;

    const TrimModel& Model() const { return model_; }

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

public slots:
    void done(int result) override;

    void Play() override;
    void Pause() override;
    void SetStart();
    void SetEnd();
    void Reset();
    void Accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    void OpenSelected();
    void ShowModel();
    void StateChanged(PlayState state);
    // The play time and the seek bar at the playing position.
    void ShowPosition(int64_t positionUs);
    // The start or end typed into edit: taken, or put back with a message saying why.
    void TypeTime(QLineEdit* edit);
    void Seek(int value);
    // Left or Right: one picture back or forward while paused. False when not paused.
    bool Step(bool forward);

    TrimModel model_;
    EditorPreviewHook hook_;
};

}  // namespace kavel
