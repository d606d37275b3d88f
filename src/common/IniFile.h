#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace kavel {

// Raised when a value cannot be stored; the text is "Unable to write to <path>", and Reason()
// says why in words ("the file is read-only", the system's message, ...) for front ends that
// show more than the text.
class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const QString& path, const QString& reason = QString());

    const QString& Path() const { return path_; }
    const QString& Reason() const { return reason_; }

private:
    QString path_;
    QString reason_;
};

// Keys and values of one section, in the order they are written.
using IniEntries = QList<QPair<QString, QString>>;

// One INI file read and written by the Windows private-profile rules: section and key names
// match without regard to case, a value is the text after the first "=", a missing file,
// section or key gives the caller's default, integers are strict decimal text and booleans are
// integers (non-zero is true). Nothing is cached: every call reads the file, and every write
// replaces it atomically (temporary file beside it, then rename) keeping all other content.
// Main thread only, like every settings access.
class IniFile {
public:
    explicit IniFile(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;

    // Throw IniWriteError and leave the file as it was when the write is refused.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value);
    // Every entry in one replacement of the file, each as WriteString would store it: a reader
    // (or a program killed meanwhile) sees all of them or none.
    void WriteStrings(const QString& section, const IniEntries& entries);

    // Why the file at path cannot serve as an INI file (a device, a pipe, a link to one, more
    // than 16 MB); empty when it can, or when it does not exist yet. Such a file is read as
    // empty and never written.
    static QString UsableReason(const QString& path);

    // Strict decimal text as the private-profile reader accepts it: optional sign, digits,
    // nothing else; false (and *ok untouched) for anything else or out of 32-bit range.
    static bool ParseInteger(const QString& text, int* value);

private:
    QString path_;
};

}  // namespace kavel
