#include "common/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace kavel {

namespace {

constexpr qint64 MaxIniFileBytes = 16 * 1024 * 1024;

// The file as lines without their endings, and whether it used CR LF so a rewrite keeps it.
// Each line's bytes are kept as read, so a rewrite gives back the lines it does not change byte
// for byte, also those that are not UTF-8.
struct IniText {
    QStringList lines;
    QHash<QString, QList<QByteArray>> bytesOfLine;
    bool crlf = false;
};

// What stat says of a file, enough to tell that it changed since it was read.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// Every value is read from the file as it is now, and the catalog and the settings are asked
// for hundreds of values while a conversion starts: the text of the last files read is kept
// with their stamp and parsed again only when the file changed (or this process wrote it).
class TextCache {
public:
    static constexpr size_t MaxFiles = 16;

    bool Find(const QString& path, const FileStamp& stamp, IniText* text) {
        std::lock_guard lock(mutex_);
        const auto found = files_.find(path);
        if (found == files_.end() || !(found->second.first == stamp))
            return false;
        *text = found->second.second;
        return true;
    }
    void Keep(const QString& path, const FileStamp& stamp, const IniText& text) {
        std::lock_guard lock(mutex_);
        if (files_.size() >= MaxFiles && !files_.count(path))
            files_.clear();
        files_[path] = {stamp, text};
    }
    void Forget(const QString& path) {
        std::lock_guard lock(mutex_);
        files_.erase(path);
    }

private:
    std::mutex mutex_;
    std::map<QString, std::pair<FileStamp, IniText>> files_;
};

TextCache& Texts() {
    static TextCache cache;
    return cache;
}

// fresh: read from the disk whatever was kept, for a write, which must not put back what another
// writer changed within the file system's clock tick.
IniText LoadText(const QString& path, bool fresh = false) {
    IniText result;
    // Only a regular file of a sane size is read: a device, a pipe or a huge file would block
    // or never end.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > MaxIniFileBytes)
        return result;
    const FileStamp stamp{info.st_dev, info.st_ino, info.st_size,
                          int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec,
                          int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec};
    if (!fresh && Texts().Find(path, stamp, &result))
        return result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray bytes = file.read(MaxIniFileBytes);
    result.crlf = bytes.contains("\r\n");
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString text = QString::fromUtf8(line);
        result.bytesOfLine[text].append(line);
        result.lines << text;
    }
    Texts().Keep(path, stamp, result);
    return result;
}

// The lines as bytes: a line that was read keeps its own bytes, a new or changed one is UTF-8.
QByteArray LinesAsBytes(IniText& text) {
    const QByteArray eol = text.crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray bytes;
    for (const QString& line : std::as_const(text.lines)) {
        auto kept = text.bytesOfLine.find(line);
        if (kept != text.bytesOfLine.end() && !kept->isEmpty())
            bytes += kept->takeFirst();
        else
            bytes += line.toUtf8();
        bytes += eol;
    }
    return bytes;
}

// "[name]" with blanks allowed around; returns the name or a null string.
QString SectionName(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.size() < 2 || !trimmed.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype close = trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return {};
    return trimmed.mid(1, close - 1).trimmed();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Key of a "key=value" line, or a null string for comments and lines without "=".
QString KeyOf(const QString& line, QString* value) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return {};
    if (value)
        *value = line.mid(eq + 1);
    return line.left(eq).trimmed();
}

// Index range [begin, end) of the lines of a section's body, begin = -1 when absent.
struct SectionRange {
    int header = -1;
    int end = -1;
};

SectionRange FindSection(const QStringList& lines, const QString& section) {
    SectionRange range;
    for (int i = 0; i < lines.size(); ++i) {
        const QString name = SectionName(lines[i]);
        if (name.isNull())
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (SameName(name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = int(lines.size());
    return range;
}

bool FindValue(const QString& path, const QString& section, const QString& key, QString* value) {
    const IniText text = LoadText(path);
    const SectionRange range = FindSection(text.lines, section);
    if (range.header < 0)
        return false;
    for (int i = range.header + 1; i < range.end; ++i) {
        QString found;
        const QString name = KeyOf(text.lines[i], &found);
        if (!name.isNull() && SameName(name, key)) {
            if (value)
                *value = found;
            return true;
        }
    }
    return false;
}

bool ReadOnlyFile(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Checked on the mode bits so that a read-only file stays unwritten even for root.
    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Writers of one settings file take turns, from the read of the file to the rename of its new
// copy: the window application and the command line may store values at the same time, and each
// must read what the other has just written, or its copy would lose the other's keys. The lock is
// on the folder that holds the file (the one the rename changes), so no lock file is left beside
// it; readers need none, since a rename is seen whole. Where the folder cannot be locked (a file
// system without locks) writes go on unserialised, as before.
class FolderWriteLock {
public:
    explicit FolderWriteLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderWriteLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderWriteLock(const FolderWriteLock&) = delete;
    FolderWriteLock& operator=(const FolderWriteLock&) = delete;

private:
    const int fd_;
};

// Replaces the value of key in section (keeping the stored spelling of the key), or adds the
// key after the section's last entry, or adds the section at the end.
void SetValue(QStringList& lines, const QString& section, const QString& key,
              const QString& value) {
    const QString entry = key + QLatin1Char('=') + value;
    const SectionRange range = FindSection(lines, section);
    if (range.header < 0) {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(entry);
        return;
    }
    int lastEntry = range.header;
    for (int i = range.header + 1; i < range.end; ++i) {
        const QString name = KeyOf(lines[i], nullptr);
        if (!lines[i].trimmed().isEmpty())
            lastEntry = i;
        if (!name.isNull() && SameName(name, key)) {
            const QString oldKey = lines[i].left(lines[i].indexOf(QLatin1Char('=')));
            lines[i] = oldKey + QLatin1Char('=') + value;
            return;
        }
    }
    lines.insert(lastEntry + 1, entry);
}

}  // namespace

IniWriteError::IniWriteError(const QString& path, const QString& reason)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toStdString()),
      path_(path),
      reason_(reason) {}

bool IniFile::ParseInteger(const QString& text, int* value) {
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+'))
        i = 1;
    if (i == text.size())
        return false;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const int parsed = text.toInt(&ok, 10);
    if (!ok)
        return false;
    *value = parsed;
    return true;
}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    QString value;
    return FindValue(path_, section, key, &value) ? value : def;
}

int IniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    QString text;
    int value = def;
    if (FindValue(path_, section, key, &text) && ParseInteger(text, &value))
        return value;
    return def;
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool IniFile::SectionExists(const QString& section) const {
    return FindSection(LoadText(path_).lines, section).header >= 0;
}

bool IniFile::ValueExists(const QString& section, const QString& key) const {
    return FindValue(path_, section, key, nullptr);
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    WriteStrings(section, {{key, value}});
}

QString IniFile::UsableReason(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};  // a file that is not there yet is made at the first write
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("it is not a regular file");
    if (info.st_size > MaxIniFileBytes)
        return QStringLiteral("it is larger than 16 MB");
    return {};
}

void IniFile::WriteStrings(const QString& section, const IniEntries& entries) {
    const QString unusable = UsableReason(path_);
    if (!unusable.isEmpty())
        throw IniWriteError(path_, unusable);
    if (ReadOnlyFile(path_))
        throw IniWriteError(path_, QStringLiteral("the file is read-only"));
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        throw IniWriteError(
            path_, QStringLiteral("the folder %1 cannot be created").arg(info.absolutePath()));
    // Whatever happens next, the file may no longer be what was kept of it.
    Texts().Forget(path_);
    // A link is written through to the file it names, whose folder the rename changes.
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const FolderWriteLock lock(QFileInfo(target).absolutePath());
    // Read afresh under the lock, so a key another writer stored a moment ago is kept.
    IniText text = LoadText(path_, true);
    for (const auto& [key, value] : entries) SetValue(text.lines, section, key, value);

    QSaveFile file(path_);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw IniWriteError(path_, file.errorString());
    const QByteArray bytes = LinesAsBytes(text);
    // The copy is written out and checked before it takes the file's place: a write refused by
    // a full disk or a file size limit while the buffer is flushed would otherwise leave a cut
    // copy under the settings file's name.
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        throw IniWriteError(path_, file.errorString());
}

void IniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace kavel
