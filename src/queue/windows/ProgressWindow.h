#pragma once

#include "common/AdInfo.h"
#include "queue/ProgressModel.h"

#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <cstdint>

class QCheckBox;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kavel {

class AppSettings;
class Prompter;
class RunController;
struct DesktopServices;

// The picture area of the progress window: copies the canvas to the screen.
class PreviewImage : public QWidget {
    Q_OBJECT

public:
    PreviewImage(const PreviewCanvas& canvas, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const PreviewCanvas& canvas_;
};

// The news line: blue text with a hand cursor that reports a click.
class NewsMemo : public QLabel {
    Q_OBJECT

public:
    explicit NewsMemo(QWidget* parent);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The progress window, shown modally for a whole batch run: the live picture of the frame being
// converted, the file's times, size and place in the batch, speed and time left, the bar, Pause,
// Resume and Cancel, the two after-conversion choices, the snapshot button and the news line.
// The batch as a whole shows too: files done, running and waiting, and the time since the start.
// A run that converts several files at once adds the list of the files converting now; the
// file picked there (else the one that started last) is the one whose picture and texts show.
// It closes when the run ends; Cancel stops the run, and so do Escape and the title bar's close
// button once the user confirms. The focus starts on Pause and follows Pause and Resume, so that
// no key reaches the power-off choice or Cancel by accident. The texts and the picture are read
// from the controller on the window's timer. Created once and shown once per run. Main thread only.
class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    // The controller, settings, prompter and services outlive the window.
    ProgressWindow(RunController& controller, AppSettings& settings, Prompter& prompter,
                   const DesktopServices& services, QWidget* parent = nullptr);

    // The news list and the feed's version for the news line's links.
    void SetNews(NewsList entries, const QString& versionText, const QString& productName);

    // Shows the window modally until the run ends or the user stops it.
    void Run();

    const PreviewCanvas& Canvas() const { return canvas_; }
    QCheckBox* OpenCheck() const { return ckOpen_; }
    QCheckBox* ShutDownCheck() const { return ckShutDown_; }
    QListWidget* RunningList() const { return lstRunning_; }

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Escape and the title bar's close button end the run only when the user says so. The
    // question closes by itself (answered No) when the run ends while it is open.
    bool ConfirmStop();
    void Refresh();
    void RefreshRunning();
    void DrawPreview();
    void RotateNews();
    void SaveSnapshot();
    void OpenNews();

    RunController& controller_;
    AppSettings& settings_;
    Prompter& prompter_;
    const DesktopServices& services_;
    PreviewCanvas canvas_;
    uint64_t pictureShown_ = 0;  // the controller's picture last drawn
    NewsLine news_;
    QString productName_;
    bool closing_ = false;
    bool askingStop_ = false;  // "Stop converting?" is on screen

    PreviewImage* imgPreview_;
    QLabel* lblTime_;
    QLabel* lblLength_;
    QLabel* lblSize_;
    QLabel* lblProgress_;
    QLabel* lblOutput_;
    QLabel* lblSpeed_;
    QLabel* lblTimeLeft_;
    QLabel* lblBatch_;
    QLabel* lblElapsed_;
    QLabel* runningCaption_;
    QListWidget* lstRunning_;
    bool listing_ = false;  // the running list is being filled, not picked from
    QProgressBar* progbarFile_;
    QCheckBox* ckShutDown_;
    QCheckBox* ckOpen_;
    QPushButton* btnPause_;
    QPushButton* btnResume_;
    QPushButton* btnCancel_;
    QToolButton* imgbtnSnap_;
    NewsMemo* mem1_;
    QTimer timer1_;
    QTimer tmr1_;
};

}  // namespace kavel
