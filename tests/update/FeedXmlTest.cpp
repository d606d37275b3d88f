/*
 * Tests the feed's XML reading. XmlValue follows dotted paths in a file, and FeedDocument makes
 * one pass over the root's children within bounds on size and element count. ReadFeed turns a
 * parsed document into a version and news, and CompareDecimal compares versions exactly. Inputs
 * are built in place, written into a temporary folder where a path is needed.
 */
#include "update/FeedXml.h"

#include "support/FeedServer.h"
#include "update/NewsFeed.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <optional>

using namespace kavel;
using test::FeedWithEmptySiblings;

namespace {

// Returns the path even for empty contents, so a file of zero bytes can be read as one.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& contents) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(contents);
    return path;
}

TEST(XmlValueTest, FollowsTheDottedPathToAnAttributeOrTheText) {
    QTemporaryDir dir;
    // Two row0 and a count beside a Count let the cases tell the first match from a later one, and
    // letter case from none.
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
    // An empty result stands for a path that leads nowhere; "error" stands for a file that cannot
    // be read or an attribute the found element lacks.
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
    // The fourth argument sets the separator of the path, here a slash.
    EXPECT_EQ(XmlValue(feed, "XMLPackage/row0", "url", '/'), "https://example.net/1");
}

TEST(XmlValueTest, AnUnreadableFileIsAnError) {
    QTemporaryDir dir;
    EXPECT_EQ(XmlValue(dir.filePath("missing.xml"), "XMLPackage.count", "number"), "error");
    // An HTML fragment that never closes is no XML document, so it gives an error, not an empty
    // value.
    EXPECT_EQ(XmlValue(Write(dir, "html.xml", "<html><body>portal"), "XMLPackage.count", "number"),
              "error");
    EXPECT_EQ(XmlValue(Write(dir, "empty.xml", ""), "XMLPackage.count", ""), "error");
}

TEST(FeedDocumentTest, ReadsTheRootsChildrenOnceAndTakesTheFirstOfEachName) {
    // Count 1000 asks for row0 to row999. Each row also appears a second time and once inside pad,
    // where only the first direct child may count.
    QByteArray feed = "<XMLPackage><count number=\"1000\"/><videoversion number=\"3.5\"/>";
    // The rows in reverse order, each written twice: the first of each name counts.
    for (int i = 999; i >= 0; --i)
        feed += QStringLiteral(
                    "<row%1 info=\"entry %1\" url=\"https://example.net/%1\"/>"
                    "<row%1 info=\"second %1\"/><pad><row%1 info=\"deeper\"/></pad>")
                    .arg(i)
                    .toUtf8();
    FeedDocument document;
    ASSERT_TRUE(document.Parse(feed + "</XMLPackage>")) << document.Problem().toStdString();
    EXPECT_EQ(document.ChildAttribute("row7", "info"), "entry 7");
    EXPECT_EQ(document.ChildAttribute("row7", "url"), "https://example.net/7");
    // row1000 was never written, so it is empty; count has no url attribute, so that is an error.
    EXPECT_EQ(document.ChildAttribute("row1000", "info"), "");
    EXPECT_EQ(document.ChildAttribute("count", "url"), "error");

    const FeedContents contents = ReadFeed(document);
    ASSERT_TRUE(contents.Usable) << contents.Problem.toStdString();
    EXPECT_EQ(contents.Version, "3.5");
    ASSERT_EQ(contents.News.size(), 1000u);
    for (const int i : {0, 1, 500, 999}) {
        EXPECT_EQ(contents.News[i].Text, QStringLiteral("entry %1").arg(i));
        EXPECT_EQ(contents.News[i].Url, QStringLiteral("https://example.net/%1").arg(i));
    }
}

// Whatever the bytes, reading them is one bounded pass: what does not fit is no feed.
TEST(FeedDocumentTest, WhatCannotBeReadWithinTheBoundsIsNoFeed) {
    // Each entity repeats the one before it sixteen times: a is 16 characters, b 256, c 4096, d
    // 65536 and e 1048576, so the eight of row0 would come to 8388608 characters.
    const QByteArray bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE XMLPackage [<!ENTITY a \"aaaaaaaaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
        "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
        "<XMLPackage><count number=\"1\"/><row0 info=\"&e;&e;&e;&e;&e;&e;&e;&e;\"/>"
        "</XMLPackage>";
    QByteArray nested;
    // MaxFeedElements + 1 opening tags with no closing ones, and the reported problem is the
    // element count, not the unclosed tags.
    for (int i = 0; i <= MaxFeedElements; ++i) nested += "<a>";
    const struct {
        const char* name;
        QByteArray bytes;
        QString problem;  // a part of Problem()
    } cases[] = {
        {"a million empty siblings", FeedWithEmptySiblings((MaxFeedBytes - 256) / 4),
         "more than 16384 elements"},
        {"one element too many", FeedWithEmptySiblings(MaxFeedElements - 3),
         "more than 16384 elements"},
        {"nested without end", "<XMLPackage>" + nested, "more than 16384 elements"},
        {"more bytes than a feed", QByteArray(MaxFeedBytes + 1, ' '), "larger than 4194304 bytes"},
        {"an entity bomb", bomb, ""},
        {"no XML", "<html><body>portal", ""},
    };
    for (const auto& c : cases) {
        FeedDocument document;
        EXPECT_FALSE(document.Parse(c.bytes)) << c.name;
        EXPECT_FALSE(document.Problem().isEmpty()) << c.name;
        EXPECT_TRUE(document.Problem().contains(c.problem))
            << c.name << ": " << document.Problem().toStdString();
        // After a failed Parse nothing of the partial document is kept: there is no root name, and
        // every attribute is an error.
        EXPECT_EQ(document.RootName(), "") << c.name;
        EXPECT_EQ(document.ChildAttribute("count", "number"), "error") << c.name;
    }
    // Within the bounds, the same kind of feed is read.
    FeedDocument document;
    ASSERT_TRUE(document.Parse(FeedWithEmptySiblings(MaxFeedElements - 4)));
    EXPECT_EQ(document.ChildAttribute("row0", "info"), "after");
}

TEST(CompareDecimalTest, ComparesVersionsAsDecimalNumbers) {
    struct Case {
        const char* feed;
        QString program;
        std::optional<int> expected;
    };
    // Padded with spaces, as both sides are trimmed. 0 means equal, 1 that the feed is newer, -1
    // that it is older, and no value that a side is no plain decimal.
    const QString program = " 3.300 ";  // the form of version 3.3.0.0
    // Zeros at the end of the fraction count for nothing, so "3.3" equals "3.300". The whole part
    // decides first, so 10.0 beats 9.999, and an empty whole part, as in ".5", is zero.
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
