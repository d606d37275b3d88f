#include "editing/windows/EditorWindow.h"

#include "editing/windows/EditorButtons.h"

#include "app/Prompter.h"
#include "player/MediaPlayer.h"
#include "player/windows/VideoSurfaceWidget.h"

#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace kavel {

namespace {

constexpr uint8_t SeekAnyFrame = 4;

}  // namespace

EditorWindow::EditorWindow(ConversionList& list, Prompter& prompter, const char* objectName,
                           const QString& caption, QSize size, QWidget* parent)
    : QDialog(parent), list_(list), prompter_(prompter), player_(std::make_unique<MediaPlayer>()) {
    setObjectName(QLatin1String(objectName));
    setWindowTitle(caption);
    setFixedSize(size);
}

EditorWindow::~EditorWindow() = default;

void EditorWindow::MakeOkCancel(const QString& okCaption, const QString& cancelCaption) {
    btnOk = new QPushButton(okCaption, this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAccessibleName(QStringLiteral("Ok"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(cancelCaption, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAccessibleName(QStringLiteral("Cancel"));
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &EditorWindow::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &EditorWindow::reject);
}

std::pair<QToolButton*, QToolButton*> EditorWindow::MakePlayerButtons(QWidget* parent,
                                                                      const char* playName,
                                                                      const char* pauseName) {
    auto* play = EditorPlayerButton(parent, playName, QStyle::SP_MediaPlay, QStringLiteral("play"),
                                    QStringLiteral("Play"));
    auto* pause = EditorPlayerButton(parent, pauseName, QStyle::SP_MediaPause,
                                     QStringLiteral("pause"), QStringLiteral("Pause"));
    connect(play, &QToolButton::clicked, this, &EditorWindow::Play);
    connect(pause, &QToolButton::clicked, this, &EditorWindow::Pause);
    return {play, pause};
}

bool EditorWindow::OpenInPlayer(const QString& file) {
    return (player_->LibrariesLoaded() || player_->LoadLibraries({})) &&
           player_->Open(file.toStdString(), surface_, false);
}

void EditorWindow::WarnNotOpened(const QString& file) {
    prompter_.ShowMessage(QStringLiteral("Warning"),
                          QStringLiteral("Could not open \"%1\": %2")
                              .arg(file, QString::fromStdString(player_->LastErrorMessage())));
}

void EditorWindow::ReleasePlayer() {
    player_->SetOnHook(nullptr);
    player_->SetOnPosition(nullptr);
    player_->SetOnState(nullptr);
    player_->Stop(true);
}

void EditorWindow::SetUpSeekBar(QSlider* bar) {
    bar->setObjectName(QStringLiteral("trcPreview"));
    bar->setAccessibleName(QStringLiteral("Seek bar"));
    bar->setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy = bar->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    bar->setSizePolicy(policy);
}

void EditorWindow::RestartSeekBar(QSlider* bar, int64_t duration) {
    settingSlider_ = true;
    bar->setMaximum(std::max(1, bar->width()));
    bar->setValue(0);
    settingSlider_ = false;
    bar->setVisible(duration != 0);
}

void EditorWindow::RewindAtEnd(QSlider* bar) {
    settingSlider_ = true;
    bar->setValue(0);
    settingSlider_ = false;
    player_->Seek(0, SeekAnyFrame, false);
    player_->Pause();
}

}  // namespace kavel
