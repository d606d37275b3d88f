#pragma once

#include "common/IniFile.h"

#include <QList>
#include <QRect>
#include <QString>

namespace kavel {

// Names of the settings file's sections and of the keys of its "settings" section, with the
// defaults their readers pass. Every reader and writer of a key goes through these, so no key
// or default is spelt twice.
namespace settings {

inline const QString Section = QStringLiteral("settings");
inline const QString CollapsedSection = QStringLiteral("lstformat");

inline const QString SkinIndex = QStringLiteral("skinIndex");
inline const QString OutPutDir = QStringLiteral("OutPutDir");
inline const QString OutPutFormat = QStringLiteral("OutPutFormat");
inline const QString FormatCode = QStringLiteral("FormatCode");
inline const QString FormatName = QStringLiteral("FormatName");
inline const QString Volume = QStringLiteral("volume");
inline const QString Mute = QStringLiteral("mute");
inline const QString Priority = QStringLiteral("priority");
inline const QString SnapOutPutDir = QStringLiteral("SnapOutPutDir");
inline const QString SnapFullSize = QStringLiteral("snapFullSize");
inline const QString SnapSmallSize = QStringLiteral("snapSmallSize");
inline const QString SnapBmp = QStringLiteral("snapBmp");
inline const QString SnapJpg = QStringLiteral("snapJpg");
inline const QString JpgCmp = QStringLiteral("jpgCmp");
// How many files a run converts at once: 0 for "Automatic" (the default), else the count.
inline const QString FilesAtOnce = QStringLiteral("FilesAtOnce");
// Where the news feed comes from: missing for the build's own feed, empty when switched off
// (no request at all), else an address of the user's own.
inline const QString NewsFeedUrl = QStringLiteral("NewsFeedUrl");

// Whether a run keeps the computer awake (a logind lock against sleep), and whether its end is
// told by a desktop notification when the window is behind others: 1 or 0, on by default.
inline const QString KeepAwake = QStringLiteral("KeepAwake");
inline const QString NotifyAtEnd = QStringLiteral("NotifyAtEnd");
inline constexpr bool DefaultKeepAwake = true;
inline constexpr bool DefaultNotifyAtEnd = true;

inline constexpr int DefaultSkinIndex = 0;
inline constexpr int DefaultOutPutFormat = 0;
inline const QString DefaultFormatCode = QStringLiteral("1");
// Start-up and the profile settings dialog use the short name, the picker the long one.
inline const QString DefaultFormatName = QStringLiteral("iPod Video MPEG-4");
inline const QString DefaultPickerFormatName =
    QStringLiteral("Apple iPod Video MPEG-4 Movie (*.mp4)");
inline constexpr int DefaultVolume = 0;
inline constexpr int OutOfRangeVolume = 64;
inline constexpr int DefaultMute = 0;
inline constexpr int DefaultPriority = 1;
inline constexpr bool DefaultSnapFullSize = true;
inline constexpr bool DefaultSnapSmallSize = true;
inline constexpr bool DefaultSnapBmp = true;
inline constexpr bool DefaultSnapJpg = true;
inline constexpr int DefaultJpgCmp = 30;
inline constexpr int DefaultFilesAtOnce = 0;
inline constexpr bool DefaultCollapsed = true;
// The address earlier versions stored when the news box was checked, which was never a real
// feed: it reads as the build's own feed.
inline const QString PlaceholderNewsFeedUrl =
    QStringLiteral("https://kavel.example.org/news/kavel.xml");

// Where the main window was at the last exit, in a section of its own, so that nothing of it
// mixes with the keys above: its rectangle when not maximized (without the desktop's frame),
// whether it was maximized, the name of the screen it was on and the file list's column widths
// in pixels, separated by commas.
inline const QString WindowSection = QStringLiteral("mainwindow");
inline const QString WindowLeft = QStringLiteral("Left");
inline const QString WindowTop = QStringLiteral("Top");
inline const QString WindowWidth = QStringLiteral("Width");
inline const QString WindowHeight = QStringLiteral("Height");
inline const QString WindowMaximized = QStringLiteral("Maximized");
inline const QString WindowScreen = QStringLiteral("Screen");
inline const QString ListColumnWidths = QStringLiteral("ColumnWidths");

}  // namespace settings

// The main window as the last exit left it. A rectangle that was never stored, or is stored
// incomplete or unreadable, is null (Valid() is false); so are column widths (empty).
struct StoredWindow {
    QRect Rect;
    bool Maximized = false;
    QString Screen;
    QList<int> ColumnWidths;
    bool Valid() const { return Rect.width() > 0 && Rect.height() > 0; }
    bool operator==(const StoredWindow&) const = default;
};

// Typed access to the "settings" section. Each call opens the file, reads or writes one key
// and closes it again; nothing is cached, so a value written anywhere is seen at once.
class AppSettings {
public:
    explicit AppSettings(const QString& path) : ini_(path) {}
    // The settings file of the global object.
    AppSettings();

    IniFile& Ini() { return ini_; }
    const IniFile& Ini() const { return ini_; }

    // A folder or profile chosen for this process only (the command line's --output-dir and
    // --profile): readers see it in place of the stored value, and nothing is written.
    void OverrideOutPutDir(const QString& folder) { outPutDirOverride_ = folder; }
    void OverrideFormatCode(int code) { formatCodeOverride_ = QString::number(code); }
    void OverridePriority(int priority) { priorityOverride_ = priority; }
    bool OutPutDirOverridden() const { return !outPutDirOverride_.isEmpty(); }

    int SkinIndex() const;
    QString OutPutDir() const;
    int OutPutFormat() const;
    QString FormatCode() const;
    // "FormatCode" read as an integer, default 1: the profile a run converts with.
    int ProfileCode() const;
    QString FormatName() const;
    // A stored value outside 0..128 reads as 64.
    int Volume() const;
    int Mute() const;
    int Priority() const;
    QString SnapOutPutDir() const;
    bool SnapFullSize() const;
    bool SnapSmallSize() const;
    bool SnapBmp() const;
    bool SnapJpg() const;
    int JpgCmp() const;
    bool Collapsed(int family) const;
    // The feed's address: empty when this build has no feed (GlobalObject::NewsFeedUrl),
    // whatever is stored; the build's own while the key is missing or holds the placeholder;
    // empty when switched off; else the address stored.
    QString NewsFeedUrl() const;
    // 0 (Automatic) or a count of 1 or more; a negative stored value reads as 0.
    int FilesAtOnce() const;

    void SetSkinIndex(int value);
    void SetOutPutDir(const QString& value);
    void SetOutPutFormat(int value);
    void SetFormat(const QString& code, const QString& name);
    void SetVolume(int value);
    void SetMute(int value);
    void SetPriority(int value);
    void SetSnapOutPutDir(const QString& value);
    void SetSnapFullSize(bool value);
    void SetSnapSmallSize(bool value);
    void SetSnapBmp(bool value);
    void SetSnapJpg(bool value);
    void SetJpgCmp(int value);
    void SetCollapsed(int family, bool value);
    void SetNewsFeedUrl(const QString& value);
    void SetFilesAtOnce(int value);

    // The "mainwindow" section, read and written whole (one replacement of the file).
    StoredWindow MainWindow() const;
    void SetMainWindow(const StoredWindow& window);

    bool KeepAwake() const;
    bool NotifyAtEnd() const;
    void SetKeepAwake(bool value);
    void SetNotifyAtEnd(bool value);

private:
    IniFile ini_;
    QString outPutDirOverride_;
    QString formatCodeOverride_;
    int priorityOverride_ = -1;
};

}  // namespace kavel
