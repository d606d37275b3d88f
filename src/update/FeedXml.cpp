#include "update/FeedXml.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QXmlStreamReader>

namespace kavel {

namespace {

// The file's bytes, at most one beyond the bounds; false with the reason when it cannot be
// read. Only a regular file is opened: a pipe or a device left in its place would block.
bool ReadBounded(const QString& fileName, QByteArray* bytes, QString* problem) {
    if (!QFileInfo(fileName).isFile()) {
        *problem = QFileInfo::exists(fileName) ? QStringLiteral("not a regular file")
                                               : QStringLiteral("no such file");
        return false;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        *problem = file.errorString();
        return false;
    }
    *bytes = file.read(MaxFeedBytes + 1);
    return true;
}

QString TooLarge() {
    return QStringLiteral("larger than %1 bytes").arg(MaxFeedBytes);
}

QString TooManyElements() {
    return QStringLiteral("more than %1 elements").arg(MaxFeedElements);
}

// A reader of feed bytes as the feed is read everywhere: element names as written (no
// namespaces), and entity expansion within Qt's own limit.
void Prepare(QXmlStreamReader& reader) {
    reader.setNamespaceProcessing(false);
}

}  // namespace

bool FeedDocument::Load(const QString& fileName) {
    QByteArray bytes;
    QString problem;
    if (!ReadBounded(fileName, &bytes, &problem))
        return Fail(problem);
    return Parse(bytes);
}

bool FeedDocument::Parse(const QByteArray& bytes) {
    loaded_ = false;
    root_.clear();
    problem_.clear();
    children_.clear();
    if (bytes.size() > MaxFeedBytes)
        return Fail(TooLarge());
    QXmlStreamReader reader(bytes);
    Prepare(reader);
    int elements = 0;
    int depth = 0;
    QString root;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::StartElement) {
            if (++elements > MaxFeedElements)
                return Fail(TooManyElements());
            ++depth;
            const QString name = reader.qualifiedName().toString();
            if (depth == 1)
                root = name;
            else if (depth == 2 && !children_.contains(name))
                children_.insert(name, reader.attributes());
        }
    }
    if (reader.hasError())
        return Fail(reader.errorString());
    root_ = root;
    loaded_ = true;
    return true;
}

bool FeedDocument::Fail(const QString& problem) {
    loaded_ = false;
    root_.clear();
    children_.clear();
    problem_ = problem;
    return false;
}

QString FeedDocument::ChildAttribute(const QString& child, const QString& attribute) const {
    if (!loaded_)
        return XmlError;
    const auto found = children_.constFind(child);
    if (found == children_.constEnd())
        return {};
    const QString name = attribute.trimmed();
    // A missing attribute is the reader's "node not found", unlike a missing element.
    if (!found->hasAttribute(name))
        return XmlError;
    return found->value(name).toString();
}

QString XmlValue(const QString& fileName, const QString& path, const QString& attribute,
                 QChar delimiter) {
    QByteArray bytes;
    QString problem;
    if (!ReadBounded(fileName, &bytes, &problem) || bytes.size() > MaxFeedBytes)
        return XmlError;
    const QStringList parts = path.split(delimiter);
    QXmlStreamReader reader(bytes);
    Prepare(reader);
    int elements = 0;
    int depth = 0;
    // The open elements from the root down that match the first parts of the path; the first
    // child of each name is the one taken, so once a matched element closes without the next
    // part, nothing further matches.
    int matched = 0;
    bool missing = false;
    int foundDepth = 0;  // of the element at the whole path, once found
    bool inFound = false;
    QXmlStreamAttributes attributes;
    QString text;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (++elements > MaxFeedElements)
                return XmlError;
            ++depth;
            if (missing || foundDepth > 0 || depth != matched + 1)
                continue;
            if (reader.qualifiedName() != parts[matched]) {
                missing = depth == 1;  // another root
                continue;
            }
            if (++matched == parts.size()) {
                foundDepth = depth;
                inFound = true;
                attributes = reader.attributes();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (inFound && depth == foundDepth)
                inFound = false;
            else if (foundDepth == 0 && depth == matched)
                missing = true;
            --depth;
        } else if (token == QXmlStreamReader::Characters && inFound && !reader.isWhitespace()) {
            text += reader.text();
        }
    }
    if (reader.hasError())
        return XmlError;
    if (foundDepth == 0)
        return {};
    const QString name = attribute.trimmed();
    if (name.isEmpty())
        return text;
    if (!attributes.hasAttribute(name))
        return XmlError;
    return attributes.value(name).toString();
}

}  // namespace kavel
