/*
 * Holds the preferences dialog's values between Load and Save. Load copies the stored settings in
 * and repairs out-of-range values. The setters apply each click or edit and announce it through
 * Changed. Save writes everything back, and Default changes only the values in memory, so a
 * cancelled dialog leaves the settings untouched. The size pair and the format pair each keep at
 * least one box checked through Set.
 */
#include "app/PreferenceModel.h"

#include "common/GlobalObject.h"
#include "common/Settings.h"
#include "queue/FilesAtOnce.h"

#include <algorithm>

namespace kavel {

void PreferenceModel::Load(const AppSettings& settings) {
    folder_ = settings.SnapOutPutDir();
    fullSize_ = settings.SnapFullSize();
    smallSize_ = settings.SnapSmallSize();
    bmp_ = settings.SnapBmp();
    jpg_ = settings.SnapJpg();
    // A file edited by hand may uncheck both; the dialog still shows one of each.
    if (!fullSize_ && !smallSize_)
        fullSize_ = true;
    if (!bmp_ && !jpg_)
        bmp_ = true;
    const int quality = settings.JpgCmp();
    // A stored quality outside 1..100, such as 0 or 150, falls back to settings::DefaultJpgCmp.
    quality_ = quality >= MinQuality && quality <= MaxQuality ? quality : settings::DefaultJpgCmp;
    const int priority = settings.Priority();
    // A stored priority outside 0..3 becomes Normal.
    priority_ = priority >= Idle && priority <= Lowest ? priority : Normal;
    newsAvailable_ = !Global().NewsFeedUrl().isEmpty();
    checkNews_ = !settings.NewsFeedUrl().isEmpty();
    maxFilesAtOnce_ = files_at_once::Processors();
    // A count stored on a machine with more processors is cut to this one's: 8 stored with 4
    // processors shows as 4.
    filesAtOnce_ = std::min(settings.FilesAtOnce(), maxFilesAtOnce_);
    keepAwake_ = settings.KeepAwake();
    notifyAtEnd_ = settings.NotifyAtEnd();
    emit Changed();
}

void PreferenceModel::Save(AppSettings& settings) const {
    // An emptied folder field saves the default folder, not an empty path.
    settings.SetSnapOutPutDir(folder_.isEmpty() ? DefaultOutputFolder() : folder_);
    settings.SetSnapBmp(bmp_);
    settings.SetSnapJpg(jpg_);
    settings.SetSnapFullSize(fullSize_);
    settings.SetSnapSmallSize(smallSize_);
    if (quality_ > 0)
        settings.SetJpgCmp(quality_);
    settings.SetPriority(priority_);
    settings.SetFilesAtOnce(filesAtOnce_);
    settings.SetKeepAwake(keepAwake_);
    settings.SetNotifyAtEnd(notifyAtEnd_);
    // Off is an empty address; on keeps an address of the user's own, else the build's. A
    // build without a feed leaves the setting to the builds that have one.
    if (!newsAvailable_)
        return;
    if (!checkNews_)
        settings.SetNewsFeedUrl(QString());
    else if (settings.NewsFeedUrl().isEmpty())
        settings.SetNewsFeedUrl(Global().NewsFeedUrl());
}

QString PreferenceModel::NewsNote() const {
    return newsAvailable_ ? QString() : QString(NewsUnavailableNote);
}

void PreferenceModel::Default() {
    folder_ = DefaultOutputFolder();
    bmp_ = true;
    jpg_ = false;
    fullSize_ = true;
    smallSize_ = false;
    priority_ = Normal;
    filesAtOnce_ = files_at_once::Automatic;
    quality_ = DefaultQuality;
    checkNews_ = newsAvailable_;
    keepAwake_ = settings::DefaultKeepAwake;
    notifyAtEnd_ = settings::DefaultNotifyAtEnd;
    emit Changed();
}

void PreferenceModel::SetFolder(const QString& folder) {
    if (folder_ == folder)
        return;
    folder_ = folder;
    emit Changed();
}

void PreferenceModel::Browse(const QString& chosen) {
    // A cancelled chooser (empty text) or the folder already in the field changes nothing and
    // emits no Changed.
    if (!chosen.isEmpty() && chosen != folder_)
        SetFolder(chosen);
}

void PreferenceModel::Set(bool& box, bool checked, bool other) {
    // Unchecking is refused while the other box of the pair is unchecked: with BMP off,
    // SetJpg(false) leaves JPG on. Changed is emitted even then, so the dialog redraws the box the
    // user just cleared.
    box = checked || !other;
    emit Changed();
}

void PreferenceModel::SetFullSize(bool checked) {
    Set(fullSize_, checked, smallSize_);
}

void PreferenceModel::SetSmallSize(bool checked) {
    Set(smallSize_, checked, fullSize_);
}

void PreferenceModel::SetBmp(bool checked) {
    Set(bmp_, checked, jpg_);
}

void PreferenceModel::SetJpg(bool checked) {
    Set(jpg_, checked, bmp_);
}

void PreferenceModel::SetQuality(int quality) {
    if (quality < MinQuality || quality > MaxQuality || quality == quality_)
        return;
    quality_ = quality;
    emit Changed();
}

void PreferenceModel::SetPriority(int index) {
    if (index < Idle || index > Lowest || index == priority_)
        return;
    priority_ = index;
    emit Changed();
}

void PreferenceModel::SetCheckNews(bool check) {
    // Without a feed, the value stays as Load read it, and Save leaves the setting alone anyway.
    if (!newsAvailable_ || check == checkNews_)
        return;
    checkNews_ = check;
    emit Changed();
}

QStringList PreferenceModel::FilesAtOnceChoices() const {
    QStringList choices{tr("Automatic")};
    // With 4 processors the list is Automatic, 1, 2, 3, 4, so a choice's index equals the count
    // SetFilesAtOnce takes.
    for (int count = 1; count <= maxFilesAtOnce_; ++count) choices << QString::number(count);
    return choices;
}

void PreferenceModel::SetFilesAtOnce(int count) {
    if (count < files_at_once::Automatic || count > maxFilesAtOnce_ || count == filesAtOnce_)
        return;
    filesAtOnce_ = count;
    emit Changed();
}

void PreferenceModel::SetKeepAwake(bool keep) {
    if (keep == keepAwake_)
        return;
    keepAwake_ = keep;
    emit Changed();
}

void PreferenceModel::SetNotifyAtEnd(bool notify) {
    if (notify == notifyAtEnd_)
        return;
    notifyAtEnd_ = notify;
    emit Changed();
}

}  // namespace kavel
