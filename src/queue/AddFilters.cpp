#include "queue/AddFilters.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace kavel {

namespace {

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
        {QStringLiteral("All supported media"), kSupportedVideo + kSupportedAudio},
        {QStringLiteral("All Supported Video Formats"), kSupportedVideo},
        {QStringLiteral("All Supported Audio Formats"), kSupportedAudio},
        {QStringLiteral("AVI files (*.avi)"), QStringLiteral("*.avi")},
        {QStringLiteral("MPEG4 files (*.mp4)"), QStringLiteral("*.mp4")},
        {QStringLiteral("MPEG files (*.mpg,*.mpeg)"), QStringLiteral("*.mpg;*.mpeg")},
        {QStringLiteral("3GP files (*.3gp,*.3g2)"), QStringLiteral("*.3gp;*.3g2")},
        {QStringLiteral("Itunes Video files (*.m4v)"), QStringLiteral("*.m4v")},
        {QStringLiteral("Windows Media files (*.wmv,*.asf)"), QStringLiteral("*.wmv;*.asf")},
        {QStringLiteral("Real Media files (*.rm,*.rmvb)"), QStringLiteral("*.rm;*.rmvb")},
        {QStringLiteral("Video CD files (*.dat)"), QStringLiteral("*.dat")},
        {QStringLiteral("Quick Time files (*.mov)"), QStringLiteral("*.mov")},
        {QStringLiteral("Flash Video files (*.flv)"), QStringLiteral("*.flv")},
        {QStringLiteral("Matroska Video files (*.mkv)"), QStringLiteral("*.mkv")},
        {QStringLiteral("MJPEG Video files (*.mjpg,*.mjpeg)"), QStringLiteral("*.mjpg;*.mjpeg")},
        {QStringLiteral("Animated GIF files (*.gif)"), QStringLiteral("*.gif")},
        {QStringLiteral("H.264/MPEG4 AVC Video files (*.mts,*.m2ts)"),
         QStringLiteral("*.mts;*.m2ts")},
        {QStringLiteral("DVD video object files (*.vob)"), QStringLiteral("*.vob")},
        {QStringLiteral("MPEG-1 Video files (*.mpv)"), QStringLiteral("*.mpv")},
        {QStringLiteral("Video Transport Stream files (*.ts)"), QStringLiteral("*.ts")},
        {QStringLiteral("TP Video files (*.tp)"), QStringLiteral("*.tp")},
        {QStringLiteral("Macromedia Flash files (*.swf)"), QStringLiteral("*.swf")},
        {QStringLiteral("MP3 Audio files (*.mp3)"), QStringLiteral("*.mp3")},
        {QStringLiteral("Advanced Audio Coding files (*.aac)"), QStringLiteral("*.aac")},
        {QStringLiteral("Monkey's Audio files (*.ape)"), QStringLiteral("*.ape")},
        {QStringLiteral("Ogg Vorbis Audio files (*.ogg)"), QStringLiteral("*.ogg")},
        {QStringLiteral("Windows Media Audio files (*.wma)"), QStringLiteral("*.wma")},
        {QStringLiteral("MusePack Audio files (*.mpc)"), QStringLiteral("*.mpc")},
        {QStringLiteral("MPEG Audio files (*.mpa)"), QStringLiteral("*.mpa")},
        {QStringLiteral("MPEG-4 Audio files (*.m4a)"), QStringLiteral("*.m4a")},
        {QStringLiteral("Matroska Audio files (*.mka)"), QStringLiteral("*.mka")},
        {QStringLiteral("DTS Audio files (*.dts)"), QStringLiteral("*.dts")},
        {QStringLiteral("Audio Codec 3 files (*.ac3)"), QStringLiteral("*.ac3")},
        {QStringLiteral("Speex Audio files (*.spx)"), QStringLiteral("*.spx")},
        {QStringLiteral("Real Audio files (*.ra,*.ram)"), QStringLiteral("*.ra;*.ram")},
        {QStringLiteral("MPEG Layer II Compressed Audio files (*.mp2)"), QStringLiteral("*.mp2")},
        {QStringLiteral("All files (*.*)"), QStringLiteral("*.*")},
    };
    return filters;
}

namespace {

// The patterns of one entry, each once, with its lower- and upper-case spellings.
QStringList PatternsOf(const AddFilter& filter) {
    QStringList patterns;
    for (const QString& pattern : filter.Patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (const QString& spelling : {pattern, pattern.toLower(), pattern.toUpper()}) {
            if (!patterns.contains(spelling))
                patterns << spelling;
        }
    }
    return patterns;
}

QSet<QString> SupportedExtensions() {
    QSet<QString> extensions;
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
        filters << filter.Label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')');
    }
    return filters;
}

bool IsSupportedMediaName(const QString& fileName) {
    static const QSet<QString> extensions = SupportedExtensions();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return !suffix.isEmpty() && extensions.contains(suffix);
}

QStringList TypedFileNames(const QString& text, const QString& folder) {
    // Several names come each in double quotes, one name may come without them.
    QStringList names;
    if (text.contains(QLatin1Char('"'))) {
        const QStringList parts = text.split(QLatin1Char('"'));
        for (qsizetype i = 1; i < parts.size(); i += 2) names << parts[i];
    } else {
        names << text;
    }
    QStringList paths;
    for (const QString& name : names) {
        if (name.trimmed().isEmpty())
            continue;
        QString path = name;
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        paths << QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    }
    return paths;
}

QStringList WithTypedNames(const QStringList& chosen, const QStringList& typed) {
    QStringList paths = chosen;
    QSet<QString> known;
    for (const QString& path : chosen)
        known.insert(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    for (const QString& path : typed) {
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
        if (!info.isDir()) {
            expanded << path;
            continue;
        }
        const QDir folder(path);
        const QFileInfoList entries =
            folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& entry : entries) {
            if (IsSupportedMediaName(entry.fileName()))
                expanded << entry.absoluteFilePath();
        }
    }
    return expanded;
}

}  // namespace kavel
