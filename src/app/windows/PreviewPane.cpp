#include "app/windows/PreviewPane.h"

#include "common/Prompter.h"
#include "common/Settings.h"
#include "common/SnapshotWriter.h"
#include "common/windows/DesktopServices.h"
#include "engine/probe/MediaProbe.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"
#include "queue/ConversionList.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavel {

namespace {

// Seek to any picture, not only a key frame, so the picture shown is the one asked for.
constexpr uint8_t SeekAnyFrame = 4;

// The application's style, except that the left button sets a slider where it is pressed.
// Owned by the slider it is set on.
class ClickToPlaceStyle : public QProxyStyle {
public:
    explicit ClickToPlaceStyle(QWidget* slider) : QProxyStyle(QApplication::style()->name()) {
        setParent(slider);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        const int value = QProxyStyle::styleHint(hint, option, widget, returned);
        if (hint == SH_Slider_AbsoluteSetButtons)
            return value | Qt::LeftButton;
        if (hint == SH_Slider_PageSetButtons)
            return value & ~Qt::LeftButton;
        return value;
    }
};

}  // namespace

PreviewPane::PreviewPane(const Controls& controls, MediaPlayer& player, ConversionList& list,
                         AppSettings& settings, Prompter& prompter, const DesktopServices& desktop,
                         QObject* parent)
    : QObject(parent),
      c_(controls),
      player_(player),
      list_(list),
      settings_(settings),
      prompter_(prompter),
      desktop_(desktop),
      model_(settings) {
    surface_ = new VideoSurfaceWidget(c_.pan1);
    surface_->setObjectName(QStringLiteral("VideoSurface"));
    // The surface fills the panel as the panel grows with the window.
    auto* surfaceLayout = new QVBoxLayout(c_.pan1);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    surfaceLayout->addWidget(surface_);
    surface_->setAccessibleName(tr("Preview picture"));
    surface_->show();
    connect(surface_, &VideoSurfaceWidget::Resized, this,
            [this](int width, int height) { player_.SurfaceResized(width, height); });
    connect(surface_, &VideoSurfaceWidget::Exposed, this, [this] { player_.SurfaceExposed(); });

    c_.imgbtnPlay->setAccessibleName(tr("Play"));
    c_.imgbtnPAuse->setAccessibleName(tr("Pause"));
    c_.imgbtnStop->setAccessibleName(tr("Stop"));
    c_.imgbtnSnap->setAccessibleName(tr("Capture image"));
    c_.trcPreview->setAccessibleName(tr("Preview position"));
    c_.trcVolume->setAccessibleName(tr("Volume"));
    // No fixed name: a label without one is read by its text, the time it shows; the role is
    // said by the description.
    c_.lblTime->setAccessibleName(QString());
    c_.lblTime->setAccessibleDescription(tr("Position"));
    c_.lblPTS->setAccessibleName(QString());
    c_.lblPTS->setAccessibleDescription(tr("Duration"));
    for (QWidget* control :
         {static_cast<QWidget*>(c_.imgbtnPlay), static_cast<QWidget*>(c_.imgbtnPAuse),
          static_cast<QWidget*>(c_.imgbtnStop), static_cast<QWidget*>(c_.imgbtnSnap),
          static_cast<QWidget*>(c_.trcPreview), static_cast<QWidget*>(c_.trcVolume),
          static_cast<QWidget*>(c_.ckMute)})
        control->setFocusPolicy(Qt::StrongFocus);
    c_.pan1->setEnabled(true);
    c_.ckMute->setEnabled(true);
    c_.trcVolume->setEnabled(true);
    c_.trcVolume->setRange(0, PreviewModel::MaxVolume);
    c_.trcVolume->setPageStep(16);
    c_.trcPreview->setTickInterval(1);
    FollowSliderWidth();
    c_.trcPreview->installEventFilter(this);
    // Hidden for a file of no duration (a still picture), without moving the controls below.
    QSizePolicy policy = c_.trcPreview->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    c_.trcPreview->setSizePolicy(policy);

    // The stored volume and mute reach the controls and the player before anything plays.
    const int volume = model_.StartVolume();
    c_.trcVolume->setValue(volume);
    c_.ckMute->setChecked(model_.StoredMute());
    player_.SetAudioVolume(volume);
    player_.SetMute(c_.ckMute->isChecked());

    connect(c_.imgbtnPlay, &QToolButton::clicked, this, &PreviewPane::Play);
    connect(c_.imgbtnPAuse, &QToolButton::clicked, this, &PreviewPane::Pause);
    connect(c_.imgbtnStop, &QToolButton::clicked, this, &PreviewPane::Stop);
    connect(c_.imgbtnSnap, &QToolButton::clicked, this, &PreviewPane::Snapshot);
    connect(c_.trcVolume, &QSlider::valueChanged, this, [this](int value) {
        player_.SetAudioVolume(value);
        model_.VolumeChanged(value);
    });
    connect(c_.ckMute, &QCheckBox::toggled, this, [this](bool checked) {
        player_.SetMute(checked);
        model_.MuteChanged(checked);
    });
    // A click on the bar puts the handle where it was clicked and may drag on from there, as
    // the platform's absolute-set button does, rather than stepping a page towards it.
    c_.trcPreview->setStyle(new ClickToPlaceStyle(c_.trcPreview));
    connect(c_.trcPreview, &QSlider::sliderPressed, this, [this] {
        model_.SliderPressed();
        model_.SliderDragged(c_.trcPreview->sliderPosition());
    });
    connect(c_.trcPreview, &QSlider::sliderMoved, this,
            [this](int value) { model_.SliderDragged(value); });
    connect(c_.trcPreview, &QSlider::sliderReleased, this,
            [this] { Seek(model_.SliderReleased(c_.trcPreview->value())); });
    connect(c_.trcPreview, &QSlider::valueChanged, this, [this](int value) {
        if (!showing_ && !c_.trcPreview->isSliderDown())
            Seek(model_.SliderMovedByUser(value));
    });
    connect(&model_, &PreviewModel::Changed, this, &PreviewPane::ShowModel);

    connect(&list_, &ConversionList::RowRemoved, this, [this](int index) {
        if (model_.RowRemoved(index))
            StopPlayer();
    });
    connect(&list_, &ConversionList::Cleared, this, [this] {
        if (model_.ListCleared())
            StopPlayer();
    });

    player_.SetOnFileOpen([this](MediaPlayer&, int64_t duration, int frameWidth, int frameHeight,
                                 int& screenWidth, int& screenHeight) {
        FileOpened(duration, frameWidth, frameHeight, screenWidth, screenHeight);
    });
    player_.SetOnPosition([this](MediaPlayer&, int64_t pts) { model_.Position(pts); });
    player_.SetOnState([this](MediaPlayer&, PlayState state) { StateChanged(state); });
    ShowModel();
}

PreviewPane::~PreviewPane() {
    player_.SetOnFileOpen(nullptr);
    player_.SetOnPosition(nullptr);
    player_.SetOnState(nullptr);
    // The surface goes with the panel; the player must not draw into it any more.
    player_.Stop(true);
}

void PreviewPane::Play() {
    Carry(model_.PressPlay(list_.Count(), list_.Selected()));
}

void PreviewPane::PlayRow(int row) {
    Carry(model_.DoubleClicked(row));
}

void PreviewPane::FilesAdded(int addedCount) {
    Carry(model_.FilesAdded(addedCount, list_.Count(), list_.Selected()));
}

void PreviewPane::Carry(const PreviewModel::PlayStep& step) {
    switch (step.What) {
        case PreviewModel::PlayStep::Resume:
            if (StillReadable(step.Row))
                player_.Resume();
            break;
        case PreviewModel::PlayStep::AskForFiles:
            emit AddRequested();
            break;
        case PreviewModel::PlayStep::Open:
            Open(step.Row);
            break;
        case PreviewModel::PlayStep::Nothing:
            break;
    }
}

void PreviewPane::Open(int row) {
    if (row < 0 || row >= list_.Count())
        return;
    if (!player_.LibrariesLoaded() && !player_.LoadLibraries({})) {
        AppendLog(QString::fromStdString(player_.LastErrorMessage()));
        return;
    }
    if (list_.Selected() != row)
        list_.Select(row);
    const QString file = list_.Row(row).Caption;
    openedDuration_ = 0;
    openedHasPicture_ = false;
    surface_->Clear();
    if (!player_.Open(file.toStdString(), surface_, false)) {
        const QString reason = QString::fromStdString(player_.LastErrorMessage());
        AppendLog(reason);
        prompter_.ShowMessage(tr("Warning"), model_.OpenFailed(file, reason));
        return;
    }
    model_.Opened(row, openedDuration_, openedHasPicture_);
}

// A paused file plays on from where it was, so Open's check is not made again: a file that was
// emptied or overwritten meanwhile would end or show nothing without a word. It is read anew
// first, and refused as Open refuses it.
bool PreviewPane::StillReadable(int row) {
    const QString file = list_.Row(row).Caption;
    MediaProbe probe;
    if (probe.LoadFile(file.toStdString()))
        return true;
    StopPlayer();
    const QString reason = QString::fromStdString(probe.LastErrMsg());
    AppendLog(reason);
    prompter_.ShowMessage(tr("Warning"), model_.OpenFailed(file, reason));
    return false;
}

void PreviewPane::FileOpened(int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                             int& screenHeight) {
    AppendLog(QString::fromStdString(player_.Probe().Description()).trimmed());
    AppendLog(PreviewModel::FileOpenedLine(duration, frameWidth, frameHeight));
    screenWidth = surface_->width();
    screenHeight = surface_->height();
    openedDuration_ = duration;
    openedHasPicture_ = frameWidth > 0 && frameHeight > 0;
}

void PreviewPane::Pause() {
    if (model_.PressPause())
        player_.Pause();
}

void PreviewPane::Stop() {
    if (model_.PressStop())
        StopPlayer();
}

void PreviewPane::StopPlayer() {
    player_.Stop(true);
    surface_->Clear();
}

void PreviewPane::StateChanged(PlayState state) {
    if (state != psEnd || model_.CurrentPhase() == PreviewModel::Phase::Stopped)
        return;
    // The file stays open, rewound and paused on its first picture.
    model_.EndOfFile();
    // Paused first: the seek then shows its own picture and nothing after it.
    player_.Pause();
    player_.Seek(0, SeekAnyFrame, false);
}

void PreviewPane::Seek(int64_t target) {
    if (target >= 0)
        player_.Seek(target, SeekAnyFrame, false);
}

void PreviewPane::Snapshot() {
    const Bitmap& frame = player_.CurrentFrame();
    SnapshotWriter writer(settings_, prompter_);
    const QString folder =
        PreviewModel::TakeSnapshot(frame, c_.pan1->width(), c_.pan1->height(), writer);
    if (!folder.isEmpty())
        desktop_.OpenFolder(folder);
}

void PreviewPane::ShowModel() {
    const PreviewModel::Buttons buttons = model_.EnabledButtons();
    c_.imgbtnPlay->setEnabled(buttons.Play);
    c_.imgbtnPAuse->setEnabled(buttons.Pause);
    c_.imgbtnStop->setEnabled(buttons.Stop);
    c_.imgbtnSnap->setEnabled(buttons.Snap);
    c_.lblTime->setText(model_.TimeText());
    c_.lblPTS->setText(model_.DurationText());
    showing_ = true;
    c_.trcPreview->setMaximum(model_.SliderMaximum());
    if (!model_.SliderDragging())
        c_.trcPreview->setValue(model_.SliderValue());
    c_.trcPreview->setEnabled(model_.SliderEnabled());
    showing_ = false;
    c_.trcPreview->setVisible(model_.SliderVisible());
}

void PreviewPane::FollowSliderWidth() {
    const int width = c_.trcPreview->width();
    c_.trcPreview->setSingleStep(std::max(1, width / 50));
    c_.trcPreview->setPageStep(std::max(1, width / 10));
    model_.SetSliderWidth(width);
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == c_.trcPreview && event->type() == QEvent::Resize) {
        FollowSliderWidth();
        ShowModel();
    }
    return QObject::eventFilter(watched, event);
}

void PreviewPane::AppendLog(const QString& line) {
    if (c_.mmoLog && !line.isEmpty())
        c_.mmoLog->appendPlainText(line);
}

}  // namespace kavel
