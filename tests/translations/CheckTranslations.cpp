// The ctest "translations": every text the sources give Qt's translation system has a finished
// entry in each shipped translation, and no entry drops or adds a placeholder or drops a
// mnemonic. Usage: check_translations LUPDATE SOURCE_FOLDER TRANSLATION.ts...
// The texts of the sources are what lupdate finds in them, so a text the check passes is one the
// program shows translated. Prints one line per fault, naming the context and the text, and
// ends with status 1 when there is any.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>

namespace {

struct Message {
    QString Context;
    QString Source;
    QString Comment;
    bool Numerus = false;
    bool Finished = false;
    QStringList Translations;  // one per plural form of a numerus entry
};

using Key = std::tuple<QString, QString, QString>;

Key KeyOf(const Message& message) {
    return {message.Context, message.Source, message.Comment};
}

// Reads every message of a .ts file; an obsolete or vanished entry counts as none.
bool ReadTs(const QString& path, QList<Message>& messages, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            message = Message{};
            message.Context = context;
            message.Numerus =
                xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (name == QLatin1String("source")) {
            message.Source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            message.Comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            message.Finished = type.isEmpty();
            const bool kept =
                type != QLatin1String("obsolete") && type != QLatin1String("vanished");
            if (message.Numerus) {
                while (xml.readNextStartElement()) message.Translations << xml.readElementText();
            } else {
                message.Translations << xml.readElementText();
            }
            if (kept)
                messages << message;
        }
    }
    if (xml.hasError()) {
        error = xml.errorString();
        return false;
    }
    return true;
}

// The placeholders of a text, %1 and %L1 alike, sorted: a translation may reorder them.
QStringList Placeholders(const QString& text) {
    static const QRegularExpression placeholder(QStringLiteral("%L?(\\d+|n)"));
    QStringList found;
    for (const auto& match : placeholder.globalMatch(text))
        found << QLatin1Char('%') + match.captured(1);
    found.sort();
    return found;
}

// Whether a text holds a mnemonic: "&" before a character, not "&&" (a plain ampersand) and not
// an HTML entity of a rich text ("&amp;", "&#160;").
bool HasMnemonic(QString text) {
    static const QRegularExpression entity(QStringLiteral("&(#\\d+|[A-Za-z]+);"));
    text.remove(entity);
    text.remove(QStringLiteral("&&"));
    static const QRegularExpression mnemonic(QStringLiteral("&[^\\s]"));
    return text.contains(mnemonic);
}

// A text on one line, its line breaks written as \n.
QString OneLine(QString text) {
    return text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString Quote(const Message& message) {
    QString quoted = QStringLiteral("%1: \"%2\"").arg(message.Context, OneLine(message.Source));
    if (!message.Comment.isEmpty())
        quoted += QStringLiteral(" (%1)").arg(message.Comment);
    return quoted;
}

void Report(int& faults, const QString& fault) {
    ++faults;
    std::fprintf(stderr, "%s\n", qPrintable(fault));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: check_translations LUPDATE SOURCE_FOLDER TRANSLATION.ts...\n");
        return 2;
    }
    QTemporaryDir folder;
    const QString extracted = folder.filePath(QStringLiteral("sources.ts"));
    QProcess lupdate;
    lupdate.start(arguments[1], {QStringLiteral("-locations"), QStringLiteral("none"),
                                 QStringLiteral("-no-obsolete"), QStringLiteral("-silent"),
                                 arguments[2], QStringLiteral("-ts"), extracted});
    if (!lupdate.waitForFinished(120000) || lupdate.exitCode() != 0) {
        std::fprintf(stderr, "lupdate failed: %s\n%s\n", qPrintable(lupdate.errorString()),
                     lupdate.readAllStandardError().constData());
        return 2;
    }
    int faults = 0;
    // lupdate's warnings name texts in the wrong context (a class without Q_OBJECT or
    // Q_DECLARE_TR_FUNCTIONS) and texts it cannot read (a tr() of a variable).
    for (const QByteArray& line : lupdate.readAllStandardError().split('\n')) {
        if (!line.trimmed().isEmpty())
            Report(faults, QStringLiteral("lupdate: %1").arg(QString::fromUtf8(line)));
    }
    QList<Message> sources;
    QString error;
    if (!ReadTs(extracted, sources, error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(extracted), qPrintable(error));
        return 2;
    }
    for (int t = 3; t < arguments.size(); ++t) {
        const QString name = QFileInfo(arguments[t]).fileName();
        QList<Message> shipped;
        if (!ReadTs(arguments[t], shipped, error)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(arguments[t]), qPrintable(error));
            return 2;
        }
        QMap<Key, Message> entries;
        for (const Message& entry : shipped) entries.insert(KeyOf(entry), entry);
        for (const Message& source : sources) {
            const auto found = entries.constFind(KeyOf(source));
            if (found == entries.cend()) {
                Report(faults, QStringLiteral("%1: no entry for %2").arg(name, Quote(source)));
                continue;
            }
            const Message& entry = *found;
            if (!entry.Finished || entry.Translations.isEmpty() ||
                entry.Translations.contains(QString())) {
                Report(faults, QStringLiteral("%1: unfinished %2").arg(name, Quote(source)));
                continue;
            }
            const QStringList wanted = Placeholders(source.Source);
            const bool mnemonic = HasMnemonic(source.Source);
            for (const QString& translation : entry.Translations) {
                if (Placeholders(translation) != wanted)
                    Report(faults, QStringLiteral("%1: placeholders \"%2\" (wanted \"%3\") in "
                                                  "\"%4\" for %5")
                                       .arg(name, Placeholders(translation).join(u' '),
                                            wanted.join(u' '), translation, Quote(source)));
                if (mnemonic && !HasMnemonic(translation))
                    Report(faults, QStringLiteral("%1: no mnemonic in \"%2\" for %3")
                                       .arg(name, OneLine(translation), Quote(source)));
            }
        }
    }
    if (faults > 0)
        std::fprintf(stderr,
                     "%d fault(s). Bring the translations up to date with "
                     "scripts/update-translations and fill in the entries named above.\n",
                     faults);
    return faults > 0 ? 1 : 0;
}
