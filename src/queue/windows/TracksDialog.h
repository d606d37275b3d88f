#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace kavel {

class TracksModel;

// "Tracks": the audio tracks a row writes (check boxes), what happens to its subtitles and the
// track burned in, over a TracksModel that decides; Ok applies, Cancel leaves the row as it was.
// The model outlives the dialog and is loaded before it is shown. Main thread only.
class TracksDialog : public QDialog {
    Q_OBJECT

public:
    explicit TracksDialog(TracksModel& model, QWidget* parent = nullptr);

    QLabel* lblFile = nullptr;
    QListWidget* lstAudioTracks = nullptr;
    QComboBox* cmbSubtitles = nullptr;
    QComboBox* cmbBurnTrack = nullptr;
    QLabel* lblSummary = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void Fill();
    void Paint();
    void AudioItemChanged(QListWidgetItem* item);

    TracksModel& model_;
    bool painting_ = false;
};

}  // namespace kavel
