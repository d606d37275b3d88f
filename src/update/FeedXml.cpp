#include "update/FeedXml.h"

#include <QDomElement>
#include <QFile>
#include <QStringList>

namespace kavel {

bool FeedDocument::Load(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded_ = false;
        return false;
    }
    return Parse(file.readAll());
}

bool FeedDocument::Parse(const QByteArray& bytes) {
    document_ = QDomDocument();
    loaded_ = static_cast<bool>(document_.setContent(bytes));
    return loaded_;
}

QString FeedDocument::RootName() const {
    return loaded_ ? document_.documentElement().tagName() : QString();
}

QString FeedDocument::Value(const QString& path, const QString& attribute, QChar delimiter) const {
    if (!loaded_)
        return XmlError;
    const QStringList parts = path.split(delimiter);
    QDomElement element = document_.documentElement();
    if (element.isNull() || element.tagName() != parts.first())
        return {};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        element = element.firstChildElement(parts[i]);
        if (element.isNull())
            return {};
    }
    const QString name = attribute.trimmed();
    if (name.isEmpty())
        return element.text();
    // A missing attribute is the reader's "node not found", unlike a missing element.
    if (!element.hasAttribute(name))
        return XmlError;
    return element.attribute(name);
}

QString XmlValue(const QString& fileName, const QString& path, const QString& attribute,
                 QChar delimiter) {
    FeedDocument document;
    if (!document.Load(fileName))
        return XmlError;
    return document.Value(path, attribute, delimiter);
}

}  // namespace kavel
