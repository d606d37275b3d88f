/*
 * Holds the single GlobalObject for the run, created on first use and filled with defaults, and
 * works out the per-user and per-installation paths those defaults come from. Setters keep the old
 * value when the new one is too short, except the news feed's, which takes any value. Installed
 * files are looked for beside the running program first, then in ../share/kavel relative to it, so
 * the program finds its files both in a build tree and when installed.
 */
#include "common/GlobalObject.h"

#include "BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace kavel {

namespace {

// Owns the instance; after DestroyGlobal resets it, the next Global() builds a fresh one.
std::unique_ptr<GlobalObject> gGlobal;

// For example, with a minimum of 4, "a.ini" replaces the member but "x" leaves it unchanged.
void SetIfLonger(QString& member, const QString& value, qsizetype minimum) {
    if (value.size() >= minimum)
        member = value;
}

// An empty variable counts as unset: with XDG_CACHE_HOME empty and the home folder /home/u, the
// result is /home/u/.cache.
QString EnvFolder(const char* name, const char* fallbackUnderHome) {
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty())
        return value;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackUnderHome);
}

}  // namespace

void GlobalObject::SetSettingsFile(const QString& value) {
    SetIfLonger(settingsFile_, value, 4);
}
void GlobalObject::SetCatalogFile(const QString& value) {
    SetIfLonger(catalogFile_, value, 4);
}
void GlobalObject::SetProductName(const QString& value) {
    SetIfLonger(productName_, value, 1);
}
void GlobalObject::SetVersionText(const QString& value) {
    SetIfLonger(versionText_, value, 1);
}
void GlobalObject::SetHelpUrl(const QString& value) {
    SetIfLonger(helpUrl_, value, 1);
}
void GlobalObject::SetWebSiteUrl(const QString& value) {
    SetIfLonger(webSiteUrl_, value, 1);
}
void GlobalObject::SetInstallerUrl(const QString& value) {
    SetIfLonger(installerUrl_, value, 1);
}
void GlobalObject::SetNewsFeedUrl(const QString& value) {
    // No length check here, unlike the other setters.
    newsFeedUrl_ = value;
}

void GlobalObject::InitDefaults() {
    SetSettingsFile(DefaultSettingsFile());
    SetCatalogFile(DefaultCatalogFile());
    SetProductName(QStringLiteral("Kavel iPhone Video Converter"));
    SetVersionText(QStringLiteral(" ver 1.10 "));
    SetHelpUrl(DefaultUserGuideFile());
    SetWebSiteUrl(ProjectPage());
    SetInstallerUrl(BuiltInstallerPage());
    SetNewsFeedUrl(BuiltNewsFeed());
}

GlobalObject& CreateGlobal() {
    // Any reference taken from an earlier instance dangles once this assignment destroys it.
    gGlobal = std::make_unique<GlobalObject>();
    gGlobal->InitDefaults();
    return *gGlobal;
}

GlobalObject& Global() {
    if (!gGlobal)
        return CreateGlobal();
    return *gGlobal;
}

void DestroyGlobal() {
    gGlobal.reset();
}

QString FileVersionText(int major, int minor, int release, int build) {
    // The parts after the dot are run together, so 1,10,0,0 gives " 1.1000 ".
    return QStringLiteral(" %1.%2%3%4 ").arg(major).arg(minor).arg(release).arg(build);
}

QString FileVersionText() {
    return FileVersionText(build::VersionMajor, build::VersionMinor, build::VersionPatch,
                           build::VersionTweak);
}

QString RightStr(const QString& text, int count) {
    // A count of zero or less gives an empty string.
    if (count <= 0)
        return {};
    return text.size() <= count ? text : text.right(count);
}

QString ProgramFolder() {
    // Read through the /proc link to the executable; where that link cannot be read, the current
    // folder is used instead.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    QString folder = exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString DefaultSettingsFile() {
    return EnvFolder("XDG_CONFIG_HOME", ".config") +
           QStringLiteral("/kavel/kaveliphonevideoconverter.ini");
}

QString DefaultCatalogFile() {
    // A file beside the program wins; otherwise cleanPath folds the "../" hop, so a program in
    // /usr/bin/ gives /usr/share/kavel/kaveliphoneformat.ini, whether or not that file exists.
    const QString beside = ProgramFolder() + QStringLiteral("kaveliphoneformat.ini");
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(ProgramFolder() +
                           QStringLiteral("../share/kavel/kaveliphoneformat.ini"));
}

QString DefaultUserGuideFile() {
    const QString beside = ProgramFolder() + QStringLiteral("user-guide.html");
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/kavel/user-guide.html"));
}

QString DefaultTranslationsFolder() {
    const QString beside = ProgramFolder() + QStringLiteral("translations");
    // Here the path must be a folder, not just an existing path.
    if (QFileInfo(beside).isDir())
        return beside;
    return QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/kavel/translations"));
}

QString ProjectPage() {
    return QString::fromUtf8(build::ProjectPage);
}

QString BuiltNewsFeed() {
    return QString::fromUtf8(build::NewsFeed);
}

QString BuiltInstallerPage() {
    return QString::fromUtf8(build::InstallerPage);
}

QString DefaultOutputFolder() {
    return QDir::homePath() + QStringLiteral("/videoconverter");
}

QString CacheFolder() {
    return EnvFolder("XDG_CACHE_HOME", ".cache") + QStringLiteral("/kavel/");
}

}  // namespace kavel
