#pragma once

#include "common/Prompter.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace kavel {

class AppSettings;

// What the preferences dialog decides: the snapshot folder, sizes, formats and JPEG quality,
// the conversion's priority, the files converted at once ("Automatic", or 1 to the processors
// the program may use), whether a run keeps the computer awake and tells its end by a
// notification, and whether the news feed is asked at start (only in a build that
// has a news feed, GlobalObject::NewsFeedUrl; otherwise the box is unchecked, disabled and
// says why, and its setting is left as it is). Load reads the stored
// values afresh at every showing (what was changed and cancelled does not come back); nothing
// is written before Save, a folder chosen with Browse included. At least one size and one
// format stay checked. Main thread only.
class PreferenceModel : public QObject {
    Q_OBJECT

public:
    enum Priority { Idle, Normal, Lower, Lowest };

    static constexpr int MinQuality = 1;
    static constexpr int MaxQuality = 100;
    static constexpr int DefaultQuality = 20;

    void Load(const AppSettings& settings);
    // Writes every value and returns; the dialog then closes.
    void Save(AppSettings& settings) const;
    // The values of the "&Default" button (written only by Save).
    void Default();

    const QString& Folder() const { return folder_; }
    bool FullSize() const { return fullSize_; }
    bool SmallSize() const { return smallSize_; }
    bool Bmp() const { return bmp_; }
    bool Jpg() const { return jpg_; }
    // The quality controls are enabled only with "JPG".
    bool QualityEnabled() const { return jpg_; }
    int Quality() const { return quality_; }
    int PriorityIndex() const { return priority_; }
    bool CheckNews() const { return checkNews_; }
    // "Files converted at once": 0 for "Automatic", else 1..MaxFilesAtOnce(). A stored count
    // above the processors the program may use now shows as that many.
    int FilesAtOnce() const { return filesAtOnce_; }
    int MaxFilesAtOnce() const { return maxFilesAtOnce_; }
    // The choices as the dialog lists them: "Automatic", "1", "2", ...
    QStringList FilesAtOnceChoices() const;
    // The news box can be changed only in a build that has a news feed.
    bool NewsAvailable() const { return newsAvailable_; }
    // Why the news box cannot be changed; empty when it can.
    QString NewsNote() const;

    // The folder typed into the field.
    void SetFolder(const QString& folder);
    // A folder chosen with "&Browse": taken when not empty and different from the field.
    void Browse(const QString& chosen);
    // A click on a box: unchecking the last size or format keeps it checked.
    void SetFullSize(bool checked);
    void SetSmallSize(bool checked);
    void SetBmp(bool checked);
    void SetJpg(bool checked);
    // Values outside 1..100 are ignored.
    void SetQuality(int quality);
    // 0..3 (Idle, Normal, Lower, Lowest); others are ignored.
    void SetPriority(int index);
    // Ignored while the news is unavailable.
    void SetCheckNews(bool check);
    // 0 (Automatic) to MaxFilesAtOnce(); others are ignored.
    void SetFilesAtOnce(int count);

    // "Keep the computer awake while converting" and the notification at a run's end while the
    // window is in the background; both on by default.
    bool KeepAwake() const { return keepAwake_; }
    bool NotifyAtEnd() const { return notifyAtEnd_; }
    void SetKeepAwake(bool keep);
    void SetNotifyAtEnd(bool notify);

signals:
    void Changed();

private:
    void Set(bool& box, bool checked, bool other);

    QString folder_;
    bool fullSize_ = true;
    bool smallSize_ = true;
    bool bmp_ = true;
    bool jpg_ = true;
    int quality_ = 30;
    int priority_ = Normal;
    bool checkNews_ = true;
    bool newsAvailable_ = true;
    int filesAtOnce_ = 0;
    int maxFilesAtOnce_ = 1;
    bool keepAwake_ = true;
    bool notifyAtEnd_ = true;
};

// Under the news box of a build without a news feed.
inline constexpr TranslatedText NewsUnavailableNote{
    "kavel::PreferenceDialog",
    QT_TRANSLATE_NOOP("kavel::PreferenceDialog",
                      "Unavailable: this build of the program has no news feed address.")};

}  // namespace kavel
