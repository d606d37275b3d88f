#include "update/FeedXml.h"

#include "update/NewsFeed.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace kavel;

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& contents) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(contents);
    return path;
}

TEST(XmlValueTest, FollowsTheDottedPathToAnAttributeOrTheText) {
    QTemporaryDir dir;
    const QString feed = Write(dir, "feed.xml", R"(<?xml version="1.0"?>
<XMLPackage>
  <count number="2"/>
  <row0 info="first" url="https://example.net/1"/>
  <row0 info="second row0"/>
  <notes><note>deep text</note></notes>
  <Count number="9"/>
</XMLPackage>
)");
    struct Case {
        const char* path;
        const char* attribute;
        QString expected;
    };
    const Case cases[] = {
        {"XMLPackage.count", "number", "2"},
        {"XMLPackage.count", "  number ", "2"},  // the attribute's name is trimmed
        {"XMLPackage.Count", "number", "9"},     // letter case counts
        {"XMLPackage.row0", "info", "first"},    // the first matching child
        {"XMLPackage.notes.note", "", "deep text"},
        {"XMLPackage.notes.note", "   ", "deep text"},
        {"XMLPackage.row1", "info", ""},       // a missing element is empty
        {"XMLPackage.COUNT", "number", ""},    // no such name
        {"Package.count", "number", ""},       // another root
        {"XMLPackage.count", "url", "error"},  // a missing attribute is an error
        {"XMLPackage.row0.x", "info", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlValue(feed, c.path, c.attribute), c.expected) << c.path << " @" << c.attribute;
    EXPECT_EQ(XmlValue(feed, "XMLPackage/row0", "url", '/'), "https://example.net/1");
}

TEST(XmlValueTest, AnUnreadableFileIsAnError) {
    QTemporaryDir dir;
    EXPECT_EQ(XmlValue(dir.filePath("missing.xml"), "XMLPackage.count", "number"), "error");
    EXPECT_EQ(XmlValue(Write(dir, "html.xml", "<html><body>portal"), "XMLPackage.count", "number"),
              "error");
    EXPECT_EQ(XmlValue(Write(dir, "empty.xml", ""), "XMLPackage.count", ""), "error");
}

TEST(CompareDecimalTest, ComparesVersionsAsDecimalNumbers) {
    struct Case {
        const char* feed;
        QString program;
        std::optional<int> expected;
    };
    const QString program = " 3.300 ";  // the form of version 3.3.0.0
    const Case cases[] = {
        {"3.300", program, 0},
        {"3.3", program, 0},
        {" 3.301 ", program, 1},
        {"3.29", program, -1},
        {"3.2999999999999999999", program, -1},  // no rounding through floating point
        {"3.3000000000000000001", program, 1},
        {"10.0", "9.999", 1},
        {"003.300", program, 0},
        {"4", program, 1},
        {".5", "0.49", 1},
        {"abc", program, std::nullopt},
        {"error", program, std::nullopt},
        {"", program, std::nullopt},
        {".", program, std::nullopt},
        {"3.3.1", program, std::nullopt},
        {"-4.0", program, std::nullopt},
        {"1e3", program, std::nullopt},
        {"3,400", program, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareDecimal(c.feed, c.program), c.expected)
            << c.feed << " vs " << c.program.toStdString();
}

}  // namespace
