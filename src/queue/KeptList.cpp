/*
 * Writes the conversion list as JSON text and reads it back, and keeps the file in step with the
 * list on screen. Rows are written by hand from two field tables (RowKeys, RecordKeys) through
 * AppendValue, plus a nested font object and a stream-choices object. They are read back through
 * QJsonDocument with FromJson, and a missing or mistyped value keeps the default.
 * KeptListFile::Write writes a temporary file, syncs it, renames it over the list and syncs the
 * folder; Load first removes abandoned temporaries, then reads, and sets an unreadable file aside.
 * ListKeeper restores once, then connects to the list's signals, and every change goes through
 * Changed into WriteNow, either at once or from a single-shot timer.
 */
#include "queue/KeptList.h"

#include "engine/base/TemporaryOutput.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

namespace kavel {

namespace {

// Written as "format" and compared on read: a document whose "format" differs is refused as "not a
// list of this program".
const QString FormatName = QStringLiteral("kavel-list");

// One value of a row in the file: its key and where it lives in the row. The table is the
// format; a new field is one more line.
using RowField = std::variant<QString ListRow::*, bool ListRow::*>;
using RecordField = std::variant<int32_t FilesRecord::*, int64_t FilesRecord::*,
                                 QString FilesRecord::*, bool FilesRecord::*>;

// The variant alternative of Field picks which AppendValue or FromJson overload std::visit calls,
// so each key is written and read by the same member pointer.
struct RowKey {
    const char* Key;
    RowField Field;
};
struct RecordKey {
    const char* Key;
    RecordField Field;
};

// Built once, on the first call. The order here is the order of the keys in each written row.
// "Source" maps to Caption, which RowFromJson also copies into Record.SourceFile.
const std::vector<RowKey>& RowKeys() {
    static const std::vector<RowKey> keys = {
        {"Source", &ListRow::Caption},          {"Checked", &ListRow::Checked},
        {"Length", &ListRow::Length},           {"TrimmedLength", &ListRow::TrimmedLength},
        {"Destination", &ListRow::Destination}, {"Progress", &ListRow::Progress},
        {"FailReason", &ListRow::FailReason},
    };
    return keys;
}

// These keys follow the RowKeys in each row. WatermarkFont and Streams are objects rather than
// scalars, so AppendRow and RowFromJson handle them after both tables.
const std::vector<RecordKey>& RecordKeys() {
    using R = FilesRecord;
    static const std::vector<RecordKey> keys = {
        {"FileIndex", &R::FileIndex},
        {"DestFile", &R::DestFile},
        {"DurationSeconds", &R::DurationSeconds},
        {"TrimStart", &R::TrimStart},
        {"TrimLength", &R::TrimLength},
        {"Zoom", &R::Zoom},
        {"ZoomChosen", &R::ZoomChosen},
        {"CropTop", &R::CropTop},
        {"CropLeft", &R::CropLeft},
        {"CropBottom", &R::CropBottom},
        {"CropRight", &R::CropRight},
        {"CropTopEntered", &R::CropTopEntered},
        {"CropLeftEntered", &R::CropLeftEntered},
        {"CropBottomEntered", &R::CropBottomEntered},
        {"CropRightEntered", &R::CropRightEntered},
        {"WatermarkText", &R::WatermarkText},
        {"TextX", &R::TextX},
        {"TextY", &R::TextY},
        {"TextHorizPos", &R::TextHorizPos},
        {"TextVertPos", &R::TextVertPos},
        {"WatermarkImage", &R::WatermarkImage},
        {"ImageX", &R::ImageX},
        {"ImageY", &R::ImageY},
        {"ImageHorizPos", &R::ImageHorizPos},
        {"ImageVertPos", &R::ImageVertPos},
        {"ImageAlpha", &R::ImageAlpha},
        {"TransparentStyle", &R::TransparentStyle},
        {"Brightness", &R::Brightness},
        {"Contrast", &R::Contrast},
        {"Saturation", &R::Saturation},
        {"Exposure", &R::Exposure},
        {"ProcessText", &R::ProcessText},
        {"ProcessImage", &R::ProcessImage},
    };
    return keys;
}

// The file is written as text directly: building a QJsonDocument of a thousand rows takes
// several times as long as the write itself. It is read back through QJsonDocument.
void AppendString(QByteArray& out, const QString& text) {
    out += '"';
    // QChar is one UTF-16 code unit, so a character outside the Basic Multilingual Plane arrives
    // here as two surrogate halves.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            out += "\\n";
        } else if (u < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[u >> 4];
            out += "0123456789abcdef"[u & 15];
        } else if (u < 0x80) {
            // Printable ASCII (and 0x7f) is copied as one byte; every code unit from 0x80 up takes
            // the escape branch, so the output is pure ASCII.
            out += char(u);
        } else {
            // Surrogate halves each as an escape: the pair reads back as the one character.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(u));
            out += escape;
        }
    }
    out += '"';
}

void AppendKey(QByteArray& out, const char* key) {
    out += '"';
    out += key;
    out += "\":";
}

// Visitor for std::visit: each overload appends the member of owner that the pointer names.
// Numbers and booleans go unquoted, strings through AppendString.
template <typename Owner>
struct AppendValue {
    const Owner& owner;
    QByteArray& out;
    void operator()(QString Owner::*field) const { AppendString(out, owner.*field); }
    void operator()(bool Owner::*field) const { out += owner.*field ? "true" : "false"; }
    void operator()(int32_t Owner::*field) const { out += QByteArray::number(owner.*field); }
    // Microseconds stay exact when read back as a double up to 2^53 (285 years).
    void operator()(int64_t Owner::*field) const {
        out += QByteArray::number(qlonglong(owner.*field));
    }
};

// A value of the wrong type keeps the default, as a missing one does.
template <typename Owner>
struct FromJson {
    Owner& owner;
    const QJsonValue& value;
    void operator()(QString Owner::*field) const {
        if (value.isString())
            owner.*field = value.toString();
    }
    void operator()(bool Owner::*field) const {
        if (value.isBool())
            owner.*field = value.toBool();
    }
    void operator()(int32_t Owner::*field) const {
        // JSON numbers arrive as doubles. The range check comes before the cast because converting
        // an out-of-range double to int32_t is undefined. A fraction is truncated toward zero, so
        // 2.7 becomes 2.
        if (value.isDouble() && value.toDouble() >= INT32_MIN && value.toDouble() <= INT32_MAX)
            owner.*field = int32_t(value.toDouble());
    }
    void operator()(int64_t Owner::*field) const {
        // 9.0e15 is below 2^53 (about 9.007e15), so every integer accepted here was exact in the
        // double it was read from.
        if (value.isDouble() && std::abs(value.toDouble()) < 9.0e15)
            owner.*field = int64_t(value.toDouble());
    }
};

void AppendFont(QByteArray& out, const FontSpec& font) {
    out += '{';
    AppendKey(out, "Name");
    AppendString(out, font.Name);
    out += ",\"Size\":" + QByteArray::number(font.Size);
    // QColor::name() gives "#rrggbb", so any alpha of the colour is not kept.
    out += ",\"Color\":\"" + font.Color.name().toLatin1() + '"';
    const auto flag = [&](const char* key, bool value) {
        out += ',';
        AppendKey(out, key);
        out += value ? "true" : "false";
    };
    flag("Bold", font.Bold);
    flag("Italic", font.Italic);
    flag("Underline", font.Underline);
    flag("StrikeOut", font.StrikeOut);
    out += '}';
}

void FontFromJson(const QJsonObject& object, FontSpec& font) {
    if (object.value("Name").isString())
        font.Name = object.value("Name").toString();
    if (object.value("Size").isDouble())
        font.Size = std::clamp(object.value("Size").toInt(), 1, 1000);
    // A missing Color reads as an empty string, which gives an invalid QColor, so it keeps the
    // font's default, as a malformed colour does.
    const QColor color(object.value("Color").toString());
    if (color.isValid())
        font.Color = color;
    const auto flag = [&](const char* key, bool& value) {
        if (object.value(key).isBool())
            value = object.value(key).toBool();
    };
    flag("Bold", font.Bold);
    flag("Italic", font.Italic);
    flag("Underline", font.Underline);
    flag("StrikeOut", font.StrikeOut);
}

// Profile breaks out to the return after the switch, so Profile, and any value that matches no
// case, is written as "profile".
const char* SubtitleModeKey(StreamChoices::SubtitleMode mode) {
    switch (mode) {
        case StreamChoices::SubtitleMode::Keep:
            return "keep";
        case StreamChoices::SubtitleMode::Burn:
            return "burn";
        case StreamChoices::SubtitleMode::None:
            return "none";
        case StreamChoices::SubtitleMode::Profile:
            break;
    }
    return "profile";
}

void AppendStreams(QByteArray& out, const StreamChoices& streams) {
    out += "{\"AudioTracks\":[";
    for (qsizetype i = 0; i < streams.AudioTracks.size(); ++i) {
        if (i > 0)
            out += ',';
        AppendString(out, streams.AudioTracks[i]);
    }
    out += "],\"Subtitles\":\"";
    out += SubtitleModeKey(streams.Subtitles);
    out += "\",";
    AppendKey(out, "BurnTrack");
    AppendString(out, streams.BurnTrack);
    out += ",\"Quality\":" + QByteArray::number(streams.Quality);
    out += '}';
}

void StreamsFromJson(const QJsonObject& object, StreamChoices& streams) {
    // Tracks are appended to what AudioTracks already holds; non-strings and empty strings are
    // dropped.
    for (const QJsonValue track : object.value("AudioTracks").toArray())
        if (track.isString() && !track.toString().isEmpty())
            streams.AudioTracks << track.toString();
    const QString mode = object.value("Subtitles").toString();
    // Only the three named modes are matched. "profile", an unknown text or a missing key leaves
    // Subtitles at the default.
    for (const auto candidate :
         {StreamChoices::SubtitleMode::Keep, StreamChoices::SubtitleMode::Burn,
          StreamChoices::SubtitleMode::None}) {
        if (mode == QLatin1String(SubtitleModeKey(candidate)))
            streams.Subtitles = candidate;
    }
    if (object.value("BurnTrack").isString())
        streams.BurnTrack = object.value("BurnTrack").toString();
    const QJsonValue quality = object.value("Quality");
    // Quality is taken only in 0..63; anything else keeps the default.
    if (quality.isDouble() && quality.toDouble() >= 0 && quality.toDouble() <= 63)
        streams.Quality = quality.toInt();
}

// Every table value is followed by a comma, and the font and streams objects close the row, so no
// comma comes before the closing brace.
void AppendRow(QByteArray& out, const ListRow& row) {
    out += '{';
    for (const RowKey& key : RowKeys()) {
        AppendKey(out, key.Key);
        std::visit(AppendValue<ListRow>{row, out}, key.Field);
        out += ',';
    }
    for (const RecordKey& key : RecordKeys()) {
        AppendKey(out, key.Key);
        std::visit(AppendValue<FilesRecord>{row.Record, out}, key.Field);
        out += ',';
    }
    AppendKey(out, "WatermarkFont");
    AppendFont(out, row.Record.WatermarkFont);
    out += ',';
    AppendKey(out, "Streams");
    AppendStreams(out, row.Record.Streams);
    out += '}';
}

// Starts from a default ListRow, so an absent or mistyped key keeps the row's default value.
ListRow RowFromJson(const QJsonObject& object) {
    ListRow row;
    for (const RowKey& key : RowKeys()) {
        const QJsonValue value = object.value(key.Key);
        std::visit(FromJson<ListRow>{row, value}, key.Field);
    }
    for (const RecordKey& key : RecordKeys()) {
        const QJsonValue value = object.value(key.Key);
        std::visit(FromJson<FilesRecord>{row.Record, value}, key.Field);
    }
    if (object.value("WatermarkFont").isObject())
        FontFromJson(object.value("WatermarkFont").toObject(), row.Record.WatermarkFont);
    if (object.value("Streams").isObject())
        StreamsFromJson(object.value("Streams").toObject(), row.Record.Streams);
    // Only Caption is stored (as "Source"), so the record's source is set from it here.
    row.Record.SourceFile = row.Caption;
    return row;
}

// A percentage short of 100 is what a run writes while it converts the row.
bool IsConverting(const QString& progress) {
    if (progress.size() < 2 || progress.size() > 3 || !progress.endsWith(QLatin1Char('%')))
        return false;
    for (qsizetype i = 0; i + 1 < progress.size(); ++i)
        if (!progress[i].isDigit())
            return false;
    return true;
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of bytes to descriptor; false with errno set.
bool WriteAll(int descriptor, const char* bytes, qint64 size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, bytes, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// Syncing the folder makes the rename itself durable. A folder that cannot be opened is passed
// over without an error.
void SyncFolder(const QString& folder) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

// Why the file at path is not one to read; empty when it is (or when there is none).
QString UnusableReason(const QString& path, bool* exists) {
    struct stat info {};
    *exists = ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    if (!*exists)
        return {};
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("not a regular file");
    if (info.st_size > KeptListMaxBytes)
        return QStringLiteral("%1 bytes, more than a list can hold").arg(qint64(info.st_size));
    return {};
}

// True without touching *rows when there is no file, so the caller must check *exists. False with
// *error when the file is unusable, cannot be opened or does not parse.
bool ReadListFile(const QString& path, bool* exists, std::vector<ListRow>* rows, QString* error) {
    *error = UnusableReason(path, exists);
    if (!*exists || !error->isEmpty())
        return error->isEmpty();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // Read no more than the limit, even when the file grew since it was looked at.
    const QByteArray bytes = file.read(KeptListMaxBytes + 1);
    if (bytes.size() > KeptListMaxBytes) {
        *error = QStringLiteral("more than %1 bytes").arg(KeptListMaxBytes);
        return false;
    }
    return ParseRows(bytes, rows, error);
}

}  // namespace

// Reserves about 900 bytes a row plus 64 for the wrapper. Rows are joined by ",\n", so each row is
// on a line of its own.
QByteArray SerializeRows(const std::vector<ListRow>& rows) {
    QByteArray out;
    out.reserve(qsizetype(rows.size()) * 900 + 64);
    out += "{\"format\":";
    AppendString(out, FormatName);
    out += ",\"version\":" + QByteArray::number(KeptListVersion) + ",\"rows\":[";
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            out += ",\n";
        AppendRow(out, rows[i]);
    }
    out += "]}\n";
    return out;
}

bool ParseRows(const QByteArray& bytes, std::vector<ListRow>* rows, QString* error) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        *error =
            QStringLiteral("not a list: %1 at byte %2").arg(parse.errorString()).arg(parse.offset);
        return false;
    }
    // object() of a non-object document is empty, so the format check fails too, and the isObject
    // test settles it.
    const QJsonObject object = document.object();
    if (!document.isObject() || object.value("format").toString() != FormatName ||
        !object.value("rows").isArray()) {
        *error = QStringLiteral("not a list of this program");
        return false;
    }
    // A missing or non-numeric version reads as 0 and is refused; a version of 2 against
    // KeptListVersion 1 is refused as newer.
    const int version = object.value("version").toInt(0);
    if (version < 1) {
        *error = QStringLiteral("no version");
        return false;
    }
    if (version > KeptListVersion) {
        *error = QStringLiteral(
                     "written by a newer version (list version %1, this program reads "
                     "up to %2)")
                     .arg(version)
                     .arg(KeptListVersion);
        return false;
    }
    // Cleared only after every check has passed, so a refused document leaves *rows as it was.
    rows->clear();
    for (const QJsonValue& value : object.value("rows").toArray()) {
        // Entries that are not objects, and rows with an empty Caption, are dropped without an
        // error.
        if (!value.isObject())
            continue;
        ListRow row = RowFromJson(value.toObject());
        if (!row.Caption.isEmpty())
            rows->push_back(std::move(row));
    }
    return true;
}

QString KeptListPath(const QString& givenSettingsFile) {
    if (!givenSettingsFile.isEmpty())
        return QFileInfo(givenSettingsFile).absoluteFilePath() + QStringLiteral(".list.json");
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Only an absolute folder counts, as for every XDG variable.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/kavel/list.json");
}

KeptListFile::KeptListFile(QString path) : path_(std::move(path)) {}

bool KeptListFile::Write(const std::vector<ListRow>& rows, QString* error) {
    // Counted at the start, so failed writes are counted too.
    ++writes_;
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QByteArray bytes = SerializeRows(rows);
    const std::string temporary =
        TemporaryOutputName(QFile::encodeName(info.absoluteFilePath()).toStdString());
    const int descriptor =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(path_, ErrnoText(errno));
        return false;
    }
    // With PartialWrite only half of the bytes go to the temporary file; BeforeRename writes them
    // all.
    const qint64 size = Fault == ListWriteFault::PartialWrite ? bytes.size() / 2 : bytes.size();
    const bool written = WriteAll(descriptor, bytes.constData(), size);
    // Saved at once because fsync and close may change errno before the error text is built.
    const int writeError = errno;
    const bool synced = written && ::fsync(descriptor) == 0;
    ::close(descriptor);
    // Any injected fault returns here, before the unlink and the rename, so the temporary file
    // stays behind as a killed process would leave it.
    if (Fault != ListWriteFault::None) {
        *error = QStringLiteral("stopped by the test before the rename");
        return false;
    }
    if (!written || !synced) {
        ::unlink(temporary.c_str());
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(path_, ErrnoText(written ? errno : writeError));
        return false;
    }
    if (::rename(temporary.c_str(), QFile::encodeName(path_).constData()) != 0) {
        // Taken before unlink, which could change errno.
        const int renameError = errno;
        ::unlink(temporary.c_str());
        *error = QStringLiteral("cannot replace %1: %2").arg(path_, ErrnoText(renameError));
        return false;
    }
    SyncFolder(folder);
    return true;
}

KeptListFile::Loaded KeptListFile::Load() {
    Loaded loaded;
    const QString folder = QFileInfo(path_).absolutePath();
    // Temporary files of writers that no longer run are cleared before the list is read.
    RemoveAbandonedOutputs(QFile::encodeName(folder).toStdString());
    bool exists = false;
    // A good read, or no file at all, returns at once; only an unreadable file goes on to be set
    // aside.
    if (ReadListFile(path_, &exists, &loaded.Rows, &loaded.Unreadable) || !exists)
        return loaded;
    loaded.Rows.clear();
    // Set aside, never removed: the user may want it back, or to send it to us.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path_ + QStringLiteral(".unreadable-") + stamp;
    // Counts up from -2 until the name is free. The isSymLink test is needed because exists()
    // follows links and takes a dangling link for a free name.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path_ + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    // When the rename fails, SetAsideAs stays empty, and RestoreReport::Message then says the file
    // could not be set aside.
    if (::rename(QFile::encodeName(path_).constData(), QFile::encodeName(aside).constData()) == 0)
        loaded.SetAsideAs = aside;
    return loaded;
}

// Unlike Load, a missing file is an error here, and nothing is cleaned up or renamed.
bool KeptListFile::ReadOnly(const QString& path, std::vector<ListRow>* rows, QString* error) {
    bool exists = false;
    if (!ReadListFile(path, &exists, rows, error))
        return false;
    if (!exists) {
        *error = QStringLiteral("no such file");
        return false;
    }
    return true;
}

// The unreadable part and the list of gone files are separated by a blank line, with one gone path
// per line.
QString RestoreReport::Message(const QString& listPath) const {
    QString text;
    if (!Unreadable.isEmpty()) {
        text = QCoreApplication::translate("kavel::ListKeeper",
                                           "The kept list %1 could not be read (%2).")
                   .arg(listPath, Unreadable);
        text += SetAsideAs.isEmpty()
                    ? QCoreApplication::translate("kavel::ListKeeper",
                                                  " It could not be set aside either.")
                    : QCoreApplication::translate("kavel::ListKeeper", " It was set aside as %1.")
                          .arg(SetAsideAs);
        text += QCoreApplication::translate("kavel::ListKeeper", " The list starts empty.");
    }
    if (!Gone.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += Gone.size() == 1 ? QCoreApplication::translate(
                                       "kavel::ListKeeper",
                                       "1 file of the kept list is gone and was left out:\n")
                                 : QCoreApplication::translate(
                                       "kavel::ListKeeper",
                                       "%1 files of the kept list are gone and were left out:\n")
                                       .arg(Gone.size());
        for (const QString& path : Gone) text += QStringLiteral("\n") + path;
    }
    return text;
}

// The timer is single-shot and its timeout calls WriteNow, so one coalesced write follows a burst
// of changes.
ListKeeper::ListKeeper(ConversionList& list, QString path) : list_(list), file_(std::move(path)) {
    timer_.setSingleShot(true);
    timer_.setInterval(CoalesceMs);
    connect(&timer_, &QTimer::timeout, this, &ListKeeper::WriteNow);
}

// A change still waiting on the timer is written before the keeper goes.
ListKeeper::~ListKeeper() {
    Flush();
}

RestoreReport ListKeeper::Restore() {
    RestoreReport report;
    KeptListFile::Loaded loaded = file_.Load();
    report.Unreadable = loaded.Unreadable;
    report.SetAsideAs = loaded.SetAsideAs;
    std::vector<ListRow> rows;
    rows.reserve(loaded.Rows.size());
    for (ListRow& row : loaded.Rows) {
        // Any source that is no longer a regular file is reported in Gone and not restored.
        if (!QFileInfo(row.Caption).isFile()) {
            report.Gone << row.Caption;
            continue;
        }
        // A percentage short of 100 is what a run writes while it converts the row: the program
        // ended in the middle of it. Its partial output went with the start-up clean-up.
        if (IsConverting(row.Progress)) {
            row.Progress = InterruptedProgress;
            row.FailReason = QCoreApplication::translate(
                "kavel::ListKeeper", "the program ended while this file was converted");
            // The interrupted row comes back checked, with the reason in FailReason.
            row.Checked = true;
        }
        rows.push_back(std::move(row));
    }
    report.Restored = int(rows.size());
    // The list is filled before the signals are connected, so restoring does not start a write.
    list_.Restore(std::move(rows));
    // Follow the list from here on; what was left out is written away at the first change.
    connect(&list_, &ConversionList::RowsInserted, this, &ListKeeper::Changed);
    connect(&list_, &ConversionList::RowRemoved, this, &ListKeeper::Changed);
    connect(&list_, &ConversionList::Cleared, this, &ListKeeper::Changed);
    connect(&list_, &ConversionList::RowChanged, this, &ListKeeper::Changed);
    // One write makes the file match the restored list: it drops the gone rows, or replaces a list
    // that was set aside.
    if (!report.Gone.isEmpty() || !report.Unreadable.isEmpty())
        Changed();
    return report;
}

// The joined captions serve as a cheap fingerprint of which rows are converting, to compare
// against writtenConverting_.
QString ListKeeper::ConvertingRows() const {
    QString rows;
    for (const ListRow& row : list_.Rows())
        if (IsConverting(row.Progress))
            rows += row.Caption + QLatin1Char('\n');
    return rows;
}

void ListKeeper::Changed() {
    pending_ = true;
    // A row that starts or ends converting is written at once, so that a kill right after it
    // names the right row "Interrupted" at the next start; unless the writes already take a
    // large share of the time (a long list of short files on a slow disk).
    if (ConvertingRows() != writtenConverting_ &&
        (!sinceWrite_.isValid() || sinceWrite_.elapsed() >= 3 * lastWriteMs_)) {
        WriteNow();
        return;
    }
    // Not restarted by later changes: a stream of progress reports still writes every
    // CoalesceMs, and an add of many files once it has returned.
    if (!timer_.isActive())
        timer_.start();
}

void ListKeeper::Flush() {
    if (pending_)
        WriteNow();
}

void ListKeeper::WriteNow() {
    timer_.stop();
    pending_ = false;
    // WriteFailed is emitted only when a failure follows a success; further failures stay silent
    // until a write succeeds again.
    const bool wasFailing = !lastError_.isEmpty();
    lastError_.clear();
    QElapsedTimer took;
    took.start();
    if (!file_.Write(list_.Rows(), &lastError_) && !wasFailing)
        emit WriteFailed(lastError_);
    // Recorded after the write, so Changed compares against the set of converting rows that the
    // file now holds.
    writtenConverting_ = ConvertingRows();
    lastWriteMs_ = took.elapsed();
    sinceWrite_.start();
    // A slow disk spaces the writes out, so that a run's progress reports on a long list never
    // keep the main thread writing more than about a quarter of the time.
    timer_.setInterval(std::max(CoalesceMs, int(3 * lastWriteMs_)));
}

}  // namespace kavel
