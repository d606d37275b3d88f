#pragma once

#include "app/FileInfoModel.h"

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kavel {

// "File information": the main facts of one file (name, duration, container, the first video
// stream's codec, size as shown, bit rate and rates, the first audio stream's format, bit rate,
// sample rate and channels, then every track with its language and title), read with a probe
// of its own; nothing is converted. ShowFile fills
// it before each showing; what is unknown stays blank. "&Ok", Return and Escape close it. Main
// thread only.
class FileInfoDialog : public QDialog {
    Q_OBJECT

public:
    explicit FileInfoDialog(QWidget* parent = nullptr);

    // The file to describe; empty for an empty list (every field blank).
    void ShowFile(const QString& path);
    const FileInfoTexts& Texts() const { return texts_; }

    QLabel* lblSourceName = nullptr;
    QLabel* lblFileLength = nullptr;
    QLabel* lblContainer = nullptr;
    QGroupBox* grpbx1 = nullptr;
    QLineEdit* edtFormat = nullptr;
    QLineEdit* edtResloution = nullptr;
    QLineEdit* edtBitRate = nullptr;
    QLineEdit* edtFrameRate = nullptr;
    QLineEdit* edtTotalFrame = nullptr;
    QLineEdit* edtColour = nullptr;
    QGroupBox* grpbx2 = nullptr;
    QLineEdit* edtAudioForamt = nullptr;
    QLineEdit* edtAudioBitRate = nullptr;
    QLineEdit* edtSampleRate = nullptr;
    QLineEdit* edtChannel = nullptr;
    QListWidget* lstTracks = nullptr;
    QPushButton* btn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    // The fields widen and the track list grows with the dialog.
    void resizeEvent(QResizeEvent* event) override;

private:
    // How much larger than drawn the dialog is.
    QSize Growth() const;
    void ShowTexts();

    FileInfoTexts texts_;
};

}  // namespace kavel
