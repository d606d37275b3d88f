/*
 * Holds the add dialog's filter list and the helpers that turn what the user picked, typed or
 * dropped into paths. The list's first entry joins every supported video and audio pattern.
 * AddDialogNameFilters rewrites all entries for Qt's case-sensitive matching, and
 * IsSupportedMediaName checks extensions against that first entry, which ExpandDroppedPaths uses
 * to pick files out of a dropped folder. TypedFileNames gives cleaned absolute paths, the form
 * WithTypedNames expects of its second argument.
 */
#include "queue/AddFilters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace kavel {

namespace {

// Upper-case patterns, each ending in ";". Splitting with SkipEmptyParts drops the empty piece
// after the last one, so the two strings can be joined directly.
const QString kSupportedVideo = QStringLiteral(
    "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.3G2;*.M4V;*.MP4;"
    "*.MPG;*.MPEG;*.DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;");
const QString kSupportedAudio = QStringLiteral(
    "*.MP3;*.AAC;*.WAV;*.WMA;*.OGG;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;"
    "*.MPC;*.APE;*.OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;");

}  // namespace

const std::vector<AddFilter>& AddDialogFilters() {
    // The list opens on its first entry: every file the program converts, sound as well as
    // video, so that adding music does not start with a list that hides it.
    static const std::vector<AddFilter> filters = {
        {QCoreApplication::translate("kavel::AddFilters", "All supported media"),
         kSupportedVideo + kSupportedAudio},
        {QCoreApplication::translate("kavel::AddFilters", "All Supported Video Formats"),
         kSupportedVideo},
        {QCoreApplication::translate("kavel::AddFilters", "All Supported Audio Formats"),
         kSupportedAudio},
        {QCoreApplication::translate("kavel::AddFilters", "AVI files (*.avi)"),
         QStringLiteral("*.avi")},
        {QCoreApplication::translate("kavel::AddFilters", "MPEG4 files (*.mp4)"),
         QStringLiteral("*.mp4")},
        {QCoreApplication::translate("kavel::AddFilters", "MPEG files (*.mpg,*.mpeg)"),
         QStringLiteral("*.mpg;*.mpeg")},
        {QCoreApplication::translate("kavel::AddFilters", "3GP files (*.3gp,*.3g2)"),
         QStringLiteral("*.3gp;*.3g2")},
        {QCoreApplication::translate("kavel::AddFilters", "Itunes Video files (*.m4v)"),
         QStringLiteral("*.m4v")},
        {QCoreApplication::translate("kavel::AddFilters", "Windows Media files (*.wmv,*.asf)"),
         QStringLiteral("*.wmv;*.asf")},
        {QCoreApplication::translate("kavel::AddFilters", "Real Media files (*.rm,*.rmvb)"),
         QStringLiteral("*.rm;*.rmvb")},
        {QCoreApplication::translate("kavel::AddFilters", "Video CD files (*.dat)"),
         QStringLiteral("*.dat")},
        {QCoreApplication::translate("kavel::AddFilters", "Quick Time files (*.mov)"),
         QStringLiteral("*.mov")},
        {QCoreApplication::translate("kavel::AddFilters", "Flash Video files (*.flv)"),
         QStringLiteral("*.flv")},
        {QCoreApplication::translate("kavel::AddFilters", "Matroska Video files (*.mkv)"),
         QStringLiteral("*.mkv")},
        {QCoreApplication::translate("kavel::AddFilters", "MJPEG Video files (*.mjpg,*.mjpeg)"),
         QStringLiteral("*.mjpg;*.mjpeg")},
        {QCoreApplication::translate("kavel::AddFilters", "Animated GIF files (*.gif)"),
         QStringLiteral("*.gif")},
        {QCoreApplication::translate("kavel::AddFilters",
                                     "H.264/MPEG4 AVC Video files (*.mts,*.m2ts)"),
         QStringLiteral("*.mts;*.m2ts")},
        {QCoreApplication::translate("kavel::AddFilters", "DVD video object files (*.vob)"),
         QStringLiteral("*.vob")},
        {QCoreApplication::translate("kavel::AddFilters", "MPEG-1 Video files (*.mpv)"),
         QStringLiteral("*.mpv")},
        {QCoreApplication::translate("kavel::AddFilters", "Video Transport Stream files (*.ts)"),
         QStringLiteral("*.ts")},
        {QCoreApplication::translate("kavel::AddFilters", "TP Video files (*.tp)"),
         QStringLiteral("*.tp")},
        {QCoreApplication::translate("kavel::AddFilters", "Macromedia Flash files (*.swf)"),
         QStringLiteral("*.swf")},
        {QCoreApplication::translate("kavel::AddFilters", "MP3 Audio files (*.mp3)"),
         QStringLiteral("*.mp3")},
        {QCoreApplication::translate("kavel::AddFilters", "Advanced Audio Coding files (*.aac)"),
         QStringLiteral("*.aac")},
        {QCoreApplication::translate("kavel::AddFilters", "Monkey's Audio files (*.ape)"),
         QStringLiteral("*.ape")},
        {QCoreApplication::translate("kavel::AddFilters", "Ogg Vorbis Audio files (*.ogg)"),
         QStringLiteral("*.ogg")},
        {QCoreApplication::translate("kavel::AddFilters", "Windows Media Audio files (*.wma)"),
         QStringLiteral("*.wma")},
        {QCoreApplication::translate("kavel::AddFilters", "MusePack Audio files (*.mpc)"),
         QStringLiteral("*.mpc")},
        {QCoreApplication::translate("kavel::AddFilters", "MPEG Audio files (*.mpa)"),
         QStringLiteral("*.mpa")},
        {QCoreApplication::translate("kavel::AddFilters", "MPEG-4 Audio files (*.m4a)"),
         QStringLiteral("*.m4a")},
        {QCoreApplication::translate("kavel::AddFilters", "Matroska Audio files (*.mka)"),
         QStringLiteral("*.mka")},
        {QCoreApplication::translate("kavel::AddFilters", "DTS Audio files (*.dts)"),
         QStringLiteral("*.dts")},
        {QCoreApplication::translate("kavel::AddFilters", "Audio Codec 3 files (*.ac3)"),
         QStringLiteral("*.ac3")},
        {QCoreApplication::translate("kavel::AddFilters", "Speex Audio files (*.spx)"),
         QStringLiteral("*.spx")},
        {QCoreApplication::translate("kavel::AddFilters", "Real Audio files (*.ra,*.ram)"),
         QStringLiteral("*.ra;*.ram")},
        {QCoreApplication::translate("kavel::AddFilters",
                                     "MPEG Layer II Compressed Audio files (*.mp2)"),
         QStringLiteral("*.mp2")},
        {QCoreApplication::translate("kavel::AddFilters", "All files (*.*)"),
         QStringLiteral("*.*")},
    };
    // Callers keep a reference, which stays valid for the program's life because the vector is
    // static.
    return filters;
}

namespace {

// The patterns of one entry, each once, with its lower- and upper-case spellings.
QStringList PatternsOf(const AddFilter& filter) {
    QStringList patterns;
    // Order is kept: the pattern as written, then lower case, then upper case. For example "*.AVI"
    // gives "*.AVI", "*.avi", the third spelling equals the first and is skipped, and
    // "*.mpg;*.mpeg" gives four patterns.
    for (const QString& pattern : filter.Patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (const QString& spelling : {pattern, pattern.toLower(), pattern.toUpper()}) {
            // contains is linear, which is fine for the few patterns one entry has.
            if (!patterns.contains(spelling))
                patterns << spelling;
        }
    }
    return patterns;
}

QSet<QString> SupportedExtensions() {
    QSet<QString> extensions;
    // Reads the first entry only, so it must stay the union of video and audio.
    for (const QString& pattern :
         AddDialogFilters().front().Patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        extensions.insert(pattern.mid(2).toLower());  // after "*."
    return extensions;
}

}  // namespace

QStringList AddDialogNameFilters() {
    QStringList filters;
    for (const AddFilter& filter : AddDialogFilters()) {
        // "*.*" is Qt's "every file" as well; it needs no other spelling.
        const QStringList patterns = filter.Patterns == QLatin1String("*.*")
                                         ? QStringList{QStringLiteral("*")}
                                         : PatternsOf(filter);
        // The label keeps its own parenthesised text, so "AVI files (*.avi)" becomes "AVI files
        // (*.avi) (*.avi *.AVI)".
        filters << filter.Label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

bool IsSupportedMediaName(const QString& fileName) {
    // Built on the first call and reused afterwards.
    static const QSet<QString> extensions = SupportedExtensions();
    // suffix() is the text after the last dot: "clip.tar.mp4" gives "mp4", while "README" and
    // "archive." give an empty suffix and are refused.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return !suffix.isEmpty() && extensions.contains(suffix);
}

QStringList TypedFileNames(const QString& text, const QString& folder) {
    // Several names come each in double quotes, one name may come without them.
    QStringList names;
    if (text.contains(QLatin1Char('"'))) {
        // Names sit at odd indices. For example, '"a.mp4" "b.mp3"' splits into "", "a.mp4", " ",
        // "b.mp3", "", giving a.mp4 and b.mp3. An unclosed last quote still yields its text.
        const QStringList parts = text.split(QLatin1Char('"'));
        for (qsizetype i = 1; i < parts.size(); i += 2) names << parts[i];
    } else {
        names << text;
    }
    QStringList paths;
    for (const QString& name : names) {
        // Blank names, such as the spaces between quoted ones, are skipped.
        if (name.trimmed().isEmpty())
            continue;
        QString path = name;
        // Only "~" alone or "~/…" is expanded; "~user" stays a plain relative name.
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        // absoluteFilePath leaves an absolute name unchanged and puts a relative one inside
        // folder; cleanPath then removes "." and ".." parts and doubled separators.
        paths << QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    }
    return paths;
}

QStringList WithTypedNames(const QStringList& chosen, const QStringList& typed) {
    // The chosen paths are returned as the dialog gave them; only the lookup set uses their
    // cleaned absolute form.
    QStringList paths = chosen;
    QSet<QString> known;
    for (const QString& path : chosen)
        known.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    for (const QString& path : typed) {
        // Typed paths are compared as they are, so they must already be cleaned and absolute, as
        // TypedFileNames makes them. The set also drops a name typed twice.
        if (!known.contains(path)) {
            known.insert(path);
            paths << path;
        }
    }
    return paths;
}

QStringList ExpandDroppedPaths(const QStringList& paths) {
    QStringList expanded;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        // Anything that is not a folder, including a path that does not exist or a file of an
        // unsupported type, is passed on unchanged for the add operation to handle.
        if (!info.isDir()) {
            expanded << path;
            continue;
        }
        const QDir folder(path);
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            // Inside a folder, only files with a supported extension are kept.
            if (IsSupportedMediaName(entry.fileName()))
                expanded << entry.absoluteFilePath();
        }
    }
    return expanded;
}

}  // namespace kavel
