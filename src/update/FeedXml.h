#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace kavel {

// A feed file read once and then asked for any number of values, so that a long news list
// does not parse the file again for every entry. Main thread only (any thread for an object of
// its own).
class FeedDocument {
public:
    // False when the file cannot be read or is no XML document.
    bool Load(const QString& fileName);
    // False when bytes are no XML document.
    bool Parse(const QByteArray& bytes);
    // The name of the root element; empty before a successful load.
    QString RootName() const;

    // The value at a dotted path of element names starting at the root ("XMLPackage.count"):
    // the attribute's value when attribute (blanks trimmed) is not empty, else the element's
    // text. Names match exactly, letter case included, and the first matching child is taken.
    // Empty when the root or an element on the way is missing; "error" when the attribute is
    // missing or nothing was loaded.
    QString Value(const QString& path, const QString& attribute,
                  QChar delimiter = QLatin1Char('.')) const;

private:
    QDomDocument document_;
    bool loaded_ = false;
};

// One value of a feed file, read as FeedDocument::Value reads it; "error" also when the file
// cannot be read or is no XML document.
QString XmlValue(const QString& fileName, const QString& path, const QString& attribute,
                 QChar delimiter = QLatin1Char('.'));

// The value XmlValue gives for a missing attribute or an unreadable file.
inline const QString XmlError = QStringLiteral("error");

}  // namespace kavel
