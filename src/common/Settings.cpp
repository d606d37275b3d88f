/*
 * Presents the stored preferences as typed getters and setters over one IniFile on the settings
 * path. Every get reads the file again and every set replaces it, and a missing or unparsable key
 * gives its constant from the settings namespace. Output folder, format code and priority can be
 * overridden in memory; those getters return the override instead of the file's value, and only
 * SetOutPutDir drops its override. Setters pass on any IniWriteError from IniFile.
 */
#include "common/Settings.h"

#include "common/GlobalObject.h"

namespace kavel {

using namespace settings;

// The path is taken from the global object once, here; a later SetSettingsFile does not move an
// existing AppSettings to the new file.
AppSettings::AppSettings() : ini_(Global().SettingsFile()) {}

int AppSettings::SkinIndex() const {
    return ini_.ReadInteger(Section, settings::SkinIndex, DefaultSkinIndex);
}
// A non-empty override wins over the stored folder; an empty one means no override.
QString AppSettings::OutPutDir() const {
    if (!outPutDirOverride_.isEmpty())
        return outPutDirOverride_;
    return ini_.ReadString(Section, settings::OutPutDir, DefaultOutputFolder());
}
int AppSettings::OutPutFormat() const {
    return ini_.ReadInteger(Section, settings::OutPutFormat, DefaultOutPutFormat);
}
QString AppSettings::FormatCode() const {
    if (!formatCodeOverride_.isEmpty())
        return formatCodeOverride_;
    return ini_.ReadString(Section, settings::FormatCode, DefaultFormatCode);
}
int AppSettings::ProfileCode() const {
    // A format code of "+12" gives 12; "12a", an empty code or a value beyond 32-bit range gives
    // 1.
    int code = 1;
    return IniFile::ParseInteger(FormatCode(), &code) ? code : 1;
}
QString AppSettings::FormatName() const {
    return ini_.ReadString(Section, settings::FormatName, DefaultFormatName);
}
int AppSettings::Volume() const {
    const int value = ini_.ReadInteger(Section, settings::Volume, DefaultVolume);
    // A stored value outside 0..128, such as 129 or -1, gives OutOfRangeVolume, not the default; a
    // missing or non-numeric value gives DefaultVolume, which passes through the same range check.
    return value < 0 || value > 128 ? OutOfRangeVolume : value;
}
int AppSettings::Mute() const {
    return ini_.ReadInteger(Section, settings::Mute, DefaultMute);
}
int AppSettings::Priority() const {
    // A negative override means none, so an override of 0 still beats the stored priority.
    if (priorityOverride_ >= 0)
        return priorityOverride_;
    return ini_.ReadInteger(Section, settings::Priority, DefaultPriority);
}
QString AppSettings::SnapOutPutDir() const {
    return ini_.ReadString(Section, settings::SnapOutPutDir, DefaultOutputFolder());
}
bool AppSettings::SnapFullSize() const {
    return ini_.ReadBool(Section, settings::SnapFullSize, DefaultSnapFullSize);
}
bool AppSettings::SnapSmallSize() const {
    return ini_.ReadBool(Section, settings::SnapSmallSize, DefaultSnapSmallSize);
}
bool AppSettings::SnapBmp() const {
    return ini_.ReadBool(Section, settings::SnapBmp, DefaultSnapBmp);
}
bool AppSettings::SnapJpg() const {
    return ini_.ReadBool(Section, settings::SnapJpg, DefaultSnapJpg);
}
int AppSettings::JpgCmp() const {
    return ini_.ReadInteger(Section, settings::JpgCmp, DefaultJpgCmp);
}
bool AppSettings::Collapsed(int family) const {
    // Each family's flag is keyed by its number in its own section, so family 3 is stored under
    // key "3".
    return ini_.ReadBool(CollapsedSection, QString::number(family), DefaultCollapsed);
}

QString AppSettings::NewsFeedUrl() const {
    const QString builtFeed = Global().NewsFeedUrl();
    // Without a built feed, the feed is off whatever the file holds. With one, a stored
    // placeholder is swapped for the built address, and any other stored value, an empty one
    // included, is used as it is.
    if (builtFeed.isEmpty())
        return {};
    const QString stored = ini_.ReadString(Section, settings::NewsFeedUrl, builtFeed);
    return stored == PlaceholderNewsFeedUrl ? builtFeed : stored;
}

void AppSettings::SetNewsFeedUrl(const QString& value) {
    ini_.WriteString(Section, settings::NewsFeedUrl, value);
}

void AppSettings::SetSkinIndex(int value) {
    ini_.WriteInteger(Section, settings::SkinIndex, value);
}
void AppSettings::SetOutPutDir(const QString& value) {
    // The override is dropped before the write, so it stays dropped even when the write throws.
    outPutDirOverride_.clear();
    ini_.WriteString(Section, settings::OutPutDir, value);
}
void AppSettings::SetOutPutFormat(int value) {
    ini_.WriteInteger(Section, settings::OutPutFormat, value);
}
void AppSettings::SetFormat(const QString& code, const QString& name) {
    // These are two separate replacements of the file, name first; a reader between them sees the
    // new name with the old code.
    ini_.WriteString(Section, settings::FormatName, name);
    ini_.WriteString(Section, settings::FormatCode, code);
}
void AppSettings::SetVolume(int value) {
    ini_.WriteInteger(Section, settings::Volume, value);
}
void AppSettings::SetMute(int value) {
    ini_.WriteInteger(Section, settings::Mute, value);
}
void AppSettings::SetPriority(int value) {
    ini_.WriteInteger(Section, settings::Priority, value);
}
void AppSettings::SetSnapOutPutDir(const QString& value) {
    ini_.WriteString(Section, settings::SnapOutPutDir, value);
}
void AppSettings::SetSnapFullSize(bool value) {
    ini_.WriteBool(Section, settings::SnapFullSize, value);
}
void AppSettings::SetSnapSmallSize(bool value) {
    ini_.WriteBool(Section, settings::SnapSmallSize, value);
}
void AppSettings::SetSnapBmp(bool value) {
    ini_.WriteBool(Section, settings::SnapBmp, value);
}
void AppSettings::SetSnapJpg(bool value) {
    ini_.WriteBool(Section, settings::SnapJpg, value);
}
void AppSettings::SetJpgCmp(int value) {
    ini_.WriteInteger(Section, settings::JpgCmp, value);
}
void AppSettings::SetCollapsed(int family, bool value) {
    ini_.WriteBool(CollapsedSection, QString::number(family), value);
}

int AppSettings::FilesAtOnce() const {
    const int value = ini_.ReadInteger(Section, settings::FilesAtOnce, DefaultFilesAtOnce);
    // Only negative values fall back to the default; 0 is returned as stored.
    return value < 0 ? DefaultFilesAtOnce : value;
}

void AppSettings::SetFilesAtOnce(int value) {
    ini_.WriteInteger(Section, settings::FilesAtOnce, value);
}

StoredWindow AppSettings::MainWindow() const {
    StoredWindow window;
    int left = 0, top = 0, width = 0, height = 0;
    const auto read = [this](const QString& key, int* value) {
        return IniFile::ParseInteger(ini_.ReadString(WindowSection, key, QString()), value);
    };
    // The rectangle is set only when all four numbers parse and the size is positive; otherwise
    // Rect keeps whatever StoredWindow starts with.
    if (read(WindowLeft, &left) && read(WindowTop, &top) && read(WindowWidth, &width) &&
        read(WindowHeight, &height) && width > 0 && height > 0)
        window.Rect = QRect(left, top, width, height);
    window.Maximized = ini_.ReadBool(WindowSection, WindowMaximized, false);
    window.Screen = ini_.ReadString(WindowSection, WindowScreen, QString());
    // A missing key reads as empty, and splitting that gives one empty item, which fails to parse
    // and leaves ColumnWidths empty; one bad or non-positive width, as in "120,0,80", also empties
    // the whole list.
    const QStringList widths =
        ini_.ReadString(WindowSection, ListColumnWidths, QString()).split(QLatin1Char(','));
    for (const QString& text : widths) {
        int width = 0;
        if (!IniFile::ParseInteger(text.trimmed(), &width) || width <= 0) {
            window.ColumnWidths.clear();
            break;
        }
        window.ColumnWidths << width;
    }
    return window;
}

void AppSettings::SetMainWindow(const StoredWindow& window) {
    QStringList widths;
    for (int width : window.ColumnWidths) widths << QString::number(width);
    // All seven keys go into one replacement of the file, so a reader never sees a window stored
    // only in part.
    ini_.WriteStrings(WindowSection, {{WindowLeft, QString::number(window.Rect.left())},
                                      {WindowTop, QString::number(window.Rect.top())},
                                      {WindowWidth, QString::number(window.Rect.width())},
                                      {WindowHeight, QString::number(window.Rect.height())},
                                      {WindowMaximized, window.Maximized ? QStringLiteral("1")
                                                                         : QStringLiteral("0")},
                                      {WindowScreen, window.Screen},
                                      {ListColumnWidths, widths.join(QLatin1Char(','))}});
}

bool AppSettings::KeepAwake() const {
    return ini_.ReadBool(Section, settings::KeepAwake, DefaultKeepAwake);
}
bool AppSettings::NotifyAtEnd() const {
    return ini_.ReadBool(Section, settings::NotifyAtEnd, DefaultNotifyAtEnd);
}
void AppSettings::SetKeepAwake(bool value) {
    ini_.WriteBool(Section, settings::KeepAwake, value);
}
void AppSettings::SetNotifyAtEnd(bool value) {
    ini_.WriteBool(Section, settings::NotifyAtEnd, value);
}

}  // namespace kavel
