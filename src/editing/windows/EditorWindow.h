#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <utility>

class QPushButton;
class QSlider;
class QToolButton;

namespace kavel {

class ConversionList;
struct EditKinds;
class MediaPlayer;
class Prompter;
class VideoSurfaceWidget;

// What the crop, trim and watermark editors share: the list whose selected row they edit, a player
// of their own that draws the row's file into their surface, its seek bar's handling, and the Ok
// and Cancel buttons. Main thread only.
class EditorWindow : public QDialog {
    Q_OBJECT

public:
    ~EditorWindow() override;

    MediaPlayer& Player() { return *player_; }
    VideoSurfaceWidget& Surface() { return *surface_; }
    // The row being edited, -1 when none (the list is empty or its file did not open).
    int EditedRow() const { return row_; }

    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    // "Apply to the N selected files": Ok for the edited row and, for the kinds this editor
    // edits, every other selected row. Shown only while several rows are selected.
    QPushButton* btnApplyToSelected = nullptr;

public slots:
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // Stores the edit in the row and closes the window; does nothing while there is no edit.
    virtual void Accept() = 0;

protected:
    // A window with its object name and caption that opens at size, its smallest, and grows with
    // the picture: the user may make it larger and maximize it.
    EditorWindow(ConversionList& list, Prompter& prompter, const char* objectName,
                 const QString& caption, QSize size, QWidget* parent);

    // btnOk, the default button, calls Accept; btnCancel rejects. The captions carry each editor's
    // own mnemonics.
    void MakeOkCancel(const QString& okCaption, const QString& cancelCaption);
    // The preview's play and pause buttons (EditorPlayerButton), calling Play and Pause.
    std::pair<QToolButton*, QToolButton*> MakePlayerButtons(QWidget* parent, const char* playName,
                                                            const char* pauseName);

    // Opens file into the surface, loading the player's libraries first when they are not yet.
    bool OpenInPlayer(const QString& file);
    // Shows btnApplyToSelected, with the count, when more rows than the edited one are selected.
    void OfferApplyToSelected();
    // Called by Accept once the edited row holds the edit: when "Apply to the N selected
    // files" was pressed, the kinds go from it to the other selected rows. A file that cannot
    // take one (a trim beyond its end) is named with its reason in one message.
    void ApplyToSelected(const EditKinds& kinds);

    // Tells the user that file did not open, and why.
    void WarnNotOpened(const QString& file);
    // How much larger than its smallest size the window is now (never negative): the room a
    // preview that does not sit in a growing layout takes in addition to its own size.
    QSize Growth() const;

    // Takes the player's callbacks back and stops it: called first by a going editor, while what
    // the callbacks use is still there.
    void ReleasePlayer();

    // The preview's seek bar "trcPreview": reached by Tab, keeping its room while hidden.
    void SetUpSeekBar(QSlider* bar);
    // A newly opened file: the seek bar at its start (no seek), hidden without a duration.
    void RestartSeekBar(QSlider* bar, int64_t duration);
    // The end of the file: back to the first picture, the seek bar at its start, paused.
    void RewindAtEnd(QSlider* bar);
    // Moves the seek bar to value, the playing position, without seeking; never while the user
    // holds it.
    void FollowPosition(QSlider* bar, int value);
    // Play enabled while the preview does not play, Pause while it does. The button that goes
    // disabled hands the focus to the other one: left to itself the focus would move on to the
    // next control in the Tab order, where the next Space presses something else.
    static void ShowPlaying(QToolButton* play, QToolButton* pause, bool playing);
    // The editor's values changed: when the preview does not play (paused, or resting on the
    // first picture after the end), the picture on show is drawn again with them. Playing, the
    // next picture shows them anyway.
    void RedrawPicture();

    ConversionList& list_;
    Prompter& prompter_;
    std::unique_ptr<MediaPlayer> player_;
    VideoSurfaceWidget* surface_ = nullptr;
    int row_ = -1;
    // True while the window moves the seek bar itself, which seeks nothing.
    bool settingSlider_ = false;

private:
    void RedrawNow();

    bool applyToSelected_ = false;  // Accept runs for btnApplyToSelected

    // Gathers the changes that come while a redraw's seek is under way into one more.
    QTimer redrawTimer_;
};

}  // namespace kavel
