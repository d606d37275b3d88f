#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QXmlStreamAttributes>

namespace kavel {

// How much of a feed is read at all. Whatever a server sends or a copy holds, reading it is
// one short pass on the main thread; an answer or a copy beyond these bounds is no feed.
inline constexpr qint64 MaxFeedBytes = 4 * 1024 * 1024;
// A feed of a thousand entries has about a thousand elements; this leaves room for whatever
// else a feed carries.
inline constexpr int MaxFeedElements = 16384;

// A feed file read once, in one pass, into the children of its root: the first child of each
// name is kept with its attributes, so every value of a long news list is one lookup rather
// than a walk along the siblings. Main thread only (any thread for an object of its own).
class FeedDocument {
public:
    // False when the file cannot be read, is no regular file, is no XML document or lies
    // beyond the bounds; Problem() then says why.
    bool Load(const QString& fileName);
    // False when bytes are no XML document or lie beyond the bounds; Problem() says why.
    bool Parse(const QByteArray& bytes);
    // The name of the root element; empty before a successful load.
    QString RootName() const { return root_; }
    const QString& Problem() const { return problem_; }

    // The value of attribute (blanks trimmed) of the root's first child named child (letter
    // case included): empty when the root has no such child, "error" when that child lacks the
    // attribute or nothing was loaded.
    QString ChildAttribute(const QString& child, const QString& attribute) const;

private:
    bool Fail(const QString& problem);

    bool loaded_ = false;
    QString root_;
    QString problem_;
    QHash<QString, QXmlStreamAttributes> children_;  // the root's first child of each name
};

// One value of a feed file at a dotted path of element names starting at the root
// ("XMLPackage.count"): the attribute's value when attribute (blanks trimmed) is not empty,
// else the element's text. Names match exactly, letter case included, and the first matching
// child is taken. Empty when the root or an element on the way is missing; "error" when the
// attribute is missing or the file cannot be read as a feed document (see FeedDocument::Load).
QString XmlValue(const QString& fileName, const QString& path, const QString& attribute,
                 QChar delimiter = QLatin1Char('.'));

// The value XmlValue gives for a missing attribute or an unreadable file.
inline const QString XmlError = QStringLiteral("error");

}  // namespace kavel
