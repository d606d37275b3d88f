/*
 * Tests NewsFeed against a local FeedServer whose answers, holds and redirects each test sets. One
 * request fills the new and last copies in a temporary cache. A failed or refused answer falls
 * back to the last copy or the built-in entries, and a newer version is announced through
 * NewerVersion. Checks run on the event loop, so tests drive it with WaitFor and Settle.
 * RedirectAllowed and OpenInstallerPage are also tested, and with ProgramFixture, that an
 * announcement waits until a run is finished.
 */
#include "update/NewsFeed.h"

#include "update/FeedXml.h"
#include "update/FileDownload.h"

#include "common/GlobalObject.h"
#include "engine/base/EngineLogger.h"
#include "engine/base/FFmpegLoader.h"
#include "queue/ProgressModel.h"
#include "queue/RunController.h"
#include "support/FeedServer.h"
#include "support/MediaFixtures.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <mutex>

using namespace kavel;
using test::FeedServer;
using test::FeedWithEmptySiblings;
using test::MakeFeed;

namespace {

// Runs the event loop until done() holds; the limit only keeps a broken test from hanging.
bool WaitFor(const std::function<bool()>& done) {
    // Fixed at 30 seconds. Each pass waits at most 50 milliseconds for events, so done() is seen
    // soon after it comes true.
    QDeadlineTimer limit(30000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, so a condition met just as the limit runs out still counts.
    return done();
}

// Delivers what is already queued (the feed announces from the event loop).
void Settle() {
    // Three passes, so what one delivery queues in its turn is delivered as well.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

QString ReadAll(const QString& path) {
    QFile file(path);
    // Gives an empty string when the file is missing, which no written feed equals.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Collects the feed's log lines.
class LogLines {
public:
    LogLines() {
        // Takes the engine logger's one callback. Lines are appended under the mutex, which Text
        // also takes, so a line logged from another thread is read whole.
        EngineLogger::Instance().SetOnLog(
            [this](const void*, uint32_t, LogLevel, const std::string& message) {
                std::lock_guard lock(mutex_);
                lines_ += QString::fromStdString(message) + '\n';
            });
    }
    // Clears the callback again, so only one LogLines may be alive at a time: the end of either
    // would silence the other.
    ~LogLines() { EngineLogger::Instance().SetOnLog(nullptr); }
    QString Text() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    QString lines_;
};

const QString ProgramVersion = FileVersionText(3, 3, 0, 0);  // " 3.300 "

class NewsFeedTest : public testing::Test {
protected:
    // A feed check against address, with the cache in the test's folder, following every
    // announcement of a newer version.
    NewsFeed& NewFeed(const QString& address) {
        // A new NewFeed destroys the previous feed, and its connection with it, so a looping test
        // sees only the latest feed's announcements.
        feed_ = std::make_unique<NewsFeed>(address, Cache(), ProgramVersion, BuiltIn());
        QObject::connect(feed_.get(), &NewsFeed::NewerVersion,
                         [this](const QString& version) { announced_ << version; });
        return *feed_;
    }
    // Checks and waits for the result.
    NewsFeed& CheckFeed(const QString& address) {
        NewsFeed& feed = NewFeed(address);
        feed.Check();
        // EXPECT rather than ASSERT, so a feed that never finishes is still returned and the
        // caller's checks report what it holds.
        EXPECT_TRUE(WaitFor([&] { return feed.Done(); }));
        // Delivers the announcement that the finished feed queued on the event loop.
        Settle();
        return feed;
    }
    // Ends in a slash, as the copy names are appended directly.
    QString Cache() const { return cache_.path() + '/'; }
    QString NewCopy() const { return Cache() + NewsFeed::NewCopyName; }
    QString LastCopy() const { return Cache() + NewsFeed::LastCopyName; }
    void WriteLastCopy(const QByteArray& feed) const {
        QFile file(LastCopy());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(feed);
    }
    static NewsList BuiltIn() {
        return BuiltInNews("Kavel Video Converter", "https://kavel.example.org/help.html",
                           "https://kavel.example.org/");
    }

    // Members are destroyed in reverse order, so feed_ goes before the server and the cache folder
    // it uses.
    QTemporaryDir cache_;
    FeedServer server_;
    std::unique_ptr<NewsFeed> feed_;
    QStringList announced_;
};

TEST_F(NewsFeedTest, OnlyAFeedNewerThanTheProgramIsAnnounced) {
    const struct {
        const char* version;
        bool announced;
    } cases[] = {{"3.300", false}, {"3.301", true}, {"3.29", false}, {" 4.0 ", true}};
    for (const auto& c : cases) {
        announced_.clear();
        server_.SetFeed(MakeFeed(c.version, "1", {{"Entry", "https://example.net/a"}}));
        const NewsFeed& feed = CheckFeed(server_.Address());
        // A version with spaces is announced and kept trimmed. Equal or older versions are not
        // announced, but their news is still shown.
        EXPECT_EQ(announced_,
                  c.announced ? QStringList{QString(c.version).trimmed()} : QStringList())
            << c.version;
        EXPECT_EQ(feed.Version(), QString(c.version).trimmed());
        ASSERT_EQ(feed.News().size(), 1u);
        EXPECT_EQ(feed.News()[0].Text, "Entry");
    }
}

TEST_F(NewsFeedTest, OneRequestFillsBothCopiesAndTheNewsList) {
    const QByteArray served = MakeFeed("3.400", "3",
                                       {{"One", "https://example.net/1"},
                                        {"Two <b>bold</b>", "http://example.net/2"},
                                        {"Three", ""}});
    server_.SetFeed(served);
    NewsFeed& feed = CheckFeed(server_.Address());
    // Checking again once the feed is done sends no new request and changes nothing.
    feed.Check();  // a second show of the window
    Settle();

    EXPECT_EQ(server_.Requests(), 1);
    // Both copies hold the served bytes unchanged.
    EXPECT_EQ(ReadAll(NewCopy()), QString(served));
    EXPECT_EQ(ReadAll(LastCopy()), QString(served));
    ASSERT_EQ(feed.News().size(), 3u);
    // Markup in an entry stays in its text as written.
    EXPECT_EQ(feed.News()[1].Text, "Two <b>bold</b>");
    EXPECT_EQ(feed.News()[1].Url, "http://example.net/2");
    EXPECT_EQ(feed.News()[2].Url, "");
    EXPECT_EQ(announced_, QStringList{"3.400"});
}

TEST_F(NewsFeedTest, CheckReturnsAtOnceAndASilentServerEndsWithTheLastCopy) {
    WriteLastCopy(
        MakeFeed("9.0", "2",
                 {{"Kept one", "https://example.net/k1"}, {"Kept two", "https://example.net/k2"}}));
    const QString before = ReadAll(LastCopy());
    server_.SetBehaviour(FeedServer::Behaviour::Silent);
    NewsFeed& feed = NewFeed(server_.Address());
    // Short, so the silent server's wait ends within the test.
    feed.Timeout = std::chrono::milliseconds(300);
    bool loopRan = false;
    feed.Check();
    // Done is still false right after Check: the request goes on after Check has returned.
    EXPECT_FALSE(feed.Done());
    // The event loop keeps running meanwhile: the window stays usable.
    QTimer::singleShot(0, [&] { loopRan = true; });
    ASSERT_TRUE(WaitFor([&] { return loopRan; }));
    EXPECT_FALSE(feed.Done());
    ASSERT_TRUE(WaitFor([&] { return feed.Done(); }));
    Settle();

    EXPECT_EQ(server_.Requests(), 1);
    ASSERT_EQ(feed.News().size(), 2u);
    EXPECT_EQ(feed.News()[1].Text, "Kept two");
    EXPECT_EQ(feed.Version(), "9.0");
    EXPECT_TRUE(announced_.isEmpty());  // the last copy never asks
    // A timed-out request leaves the last copy as it was and no new copy behind.
    EXPECT_EQ(ReadAll(LastCopy()), before);
    EXPECT_FALSE(QFile::exists(NewCopy()));
}

TEST_F(NewsFeedTest, WithoutServerAndCopyTheSevenBuiltInEntriesAreShown) {
    // DeadAddress gives no answer and the cache is empty, so only the built-in entries remain,
    // each linking under the site given to BuiltInNews.
    const NewsFeed& feed = CheckFeed(FeedServer::DeadAddress());
    ASSERT_EQ(feed.News().size(), 7u);
    for (size_t i = 0; i < feed.News().size(); ++i) {
        EXPECT_EQ(feed.News()[i].Text, BuiltIn()[i].Text);
        EXPECT_TRUE(feed.News()[i].Url.startsWith("https://kavel.example.org/")) << i;
    }
    // Built-in entries carry no version, so nothing can be announced.
    EXPECT_EQ(feed.Version(), "");
    EXPECT_TRUE(announced_.isEmpty());
}

TEST_F(NewsFeedTest, AnEmptyAddressMakesNoRequestAndShowsTheBuiltInEntries) {
    WriteLastCopy(MakeFeed("9.0", "1", {{"Old", "https://example.net/old"}}));
    // An empty address falls to the built-in entries even though a last copy exists: that copy is
    // not read.
    const NewsFeed& feed = CheckFeed("");
    EXPECT_EQ(server_.Requests(), 0);
    EXPECT_EQ(feed.News().size(), 7u);
    EXPECT_TRUE(announced_.isEmpty());
}

TEST_F(NewsFeedTest, ABrokenAnswerNeverReplacesTheLastCopy) {
    const QByteArray good = MakeFeed("3.0", "1", {{"Good", "https://example.net/good"}});
    // Each answer fails a different way: a body shorter than its Content-Length, an error status,
    // a page that is no XML, and XML with another root.
    const struct {
        const char* name;
        QByteArray response;
    } cases[] = {
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n<XMLPackage><count"},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno!"},
        {"a portal's page", test::OkResponse("<html><body>Sign in first</body></html>")},
        {"another document", test::OkResponse("<other><count number=\"1\"/></other>")},
    };
    for (const auto& c : cases) {
        // The good copy is written again before each case, so each case proves on its own that the
        // copy survives.
        WriteLastCopy(good);
        server_.SetResponse(c.response);
        const NewsFeed& feed = CheckFeed(server_.Address());
        EXPECT_EQ(ReadAll(LastCopy()), QString(good)) << c.name;
        ASSERT_EQ(feed.News().size(), 1u) << c.name;
        EXPECT_EQ(feed.News()[0].Text, "Good") << c.name;
    }
}

TEST_F(NewsFeedTest, ACountBeyondTheRowsGivesEmptyEntriesUpToAThousand) {
    // A count of 2 with only row0 present gives two entries, the second with empty text and
    // address.
    server_.SetFeed(MakeFeed("3.0", "2", {{"Only row0", "https://example.net/0"}}));
    const NewsFeed& two = CheckFeed(server_.Address());
    ASSERT_EQ(two.News().size(), 2u);
    EXPECT_EQ(two.News()[0].Text, "Only row0");
    EXPECT_EQ(two.News()[1].Text, "");
    EXPECT_EQ(two.News()[1].Url, "");

    LogLines log;
    server_.SetFeed(MakeFeed("3.0", "2000000000", {{"Only row0", "https://example.net/0"}}));
    const NewsFeed& huge = CheckFeed(server_.Address());
    // A count of 2000000000 is capped at MaxNewsEntries, and the cap is logged.
    EXPECT_EQ(huge.News().size(), size_t(MaxNewsEntries));
    EXPECT_TRUE(log.Text().contains("2000000000 is taken as 1000")) << log.Text().toStdString();

    server_.SetFeed(MakeFeed("3.0", "0"));
    // A count of 0 gives an empty list, not the built-in entries.
    EXPECT_TRUE(CheckFeed(server_.Address()).News().empty());
}

TEST_F(NewsFeedTest, ACountOrVersionThatIsNoNumberGivesNoNewsAndNoQuestion) {
    const struct {
        const char* name;
        QByteArray feed;
    } cases[] = {
        {"version text", MakeFeed("new!", "1", {{"Entry", "https://example.net/"}})},
        {"version with comma", MakeFeed("9,5", "1", {{"Entry", "https://example.net/"}})},
        {"count text", MakeFeed("9.0", "many", {{"Entry", "https://example.net/"}})},
        {"no attributes", "<XMLPackage><count/><videoversion/><row0 info=\"x\"/></XMLPackage>"},
    };
    for (const auto& c : cases) {
        LogLines log;
        announced_.clear();
        server_.SetFeed(c.feed);
        const NewsFeed& feed = CheckFeed(server_.Address());
        // Empty, not the seven built-in entries: the feed was read, it only made no news.
        EXPECT_TRUE(feed.News().empty()) << c.name;
        EXPECT_EQ(feed.Version(), "") << c.name;
        EXPECT_TRUE(announced_.isEmpty()) << c.name;
        EXPECT_TRUE(log.Text().contains("is not a number")) << c.name;
    }
}

TEST_F(NewsFeedTest, OnlyWebAddressesAreKeptAsLinks) {
    LogLines log;
    // Five rows: a file address, a script, a bare path, and two web addresses, one with its scheme
    // in capitals.
    server_.SetFeed(MakeFeed("3.0", "5",
                             {{"File", "file:///etc/passwd"},
                              {"Script", "javascript:alert(1)"},
                              {"Program", "/usr/bin/xterm"},
                              {"Web", "HTTPS://example.net/ok"},
                              {"Plain web", "http://example.net/plain"}}));
    const NewsFeed& feed = CheckFeed(server_.Address());
    ASSERT_EQ(feed.News().size(), 5u);
    for (int i = 0; i < 3; ++i) {
        // A refused address is blanked but its entry is kept, and the log names the address.
        EXPECT_EQ(feed.News()[i].Url, "") << i;
        // The news line then has nothing to open, whichever entry is on show.
        NewsLine line;
        line.SetEntries(feed.News(), feed.Version());
        // Rotate is given a chooser that always answers i, so entry i is on show.
        line.Rotate([i](int) { return i; });
        EXPECT_EQ(line.ClickAddress("Kavel"), "") << i;
    }
    EXPECT_EQ(feed.News()[0].Text, "File");
    EXPECT_EQ(feed.News()[3].Url, "HTTPS://example.net/ok");
    EXPECT_EQ(feed.News()[4].Url, "http://example.net/plain");
    EXPECT_TRUE(log.Text().contains("file:///etc/passwd")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("javascript:alert(1)"));
}

// A feed of a million empty elements once held the window for a minute, at every start while
// its copy was kept. Now it is no feed: an answer is refused, a kept copy dropped.
TEST_F(NewsFeedTest, AFeedBeyondTheBoundsIsNoFeedAndAKeptOneIsDropped) {
    const QByteArray huge = FeedWithEmptySiblings((MaxFeedBytes - 256) / 4);
    // The answer fits the download's own limit, so what refuses it is the feed's element bound,
    // not the size of the answer.
    ASSERT_LE(huge.size(), FileDownload::MaxAnswerBytes);
    const QByteArray good = MakeFeed("3.0", "1", {{"Good", "https://example.net/good"}});
    WriteLastCopy(good);
    {
        LogLines log;
        server_.SetFeed(huge);
        const NewsFeed& feed = CheckFeed(server_.Address());
        EXPECT_TRUE(log.Text().contains("gave no feed (more than 16384 elements)"))
            << log.Text().toStdString();
        // The refused answer leaves the good copy in place and no new copy.
        EXPECT_EQ(ReadAll(LastCopy()), QString(good));
        EXPECT_FALSE(QFile::exists(NewCopy()));
        ASSERT_EQ(feed.News().size(), 1u);
        EXPECT_EQ(feed.News()[0].Text, "Good");
    }
    // A copy kept by an earlier version, or put there by hand.
    WriteLastCopy(huge);
    LogLines log;
    const NewsFeed& feed = CheckFeed(FeedServer::DeadAddress());
    // The copy that is no feed is removed, and the built-in entries are shown.
    EXPECT_FALSE(QFile::exists(LastCopy()));
    EXPECT_TRUE(log.Text().contains("is no feed (more than 16384 elements) and is removed"))
        << log.Text().toStdString();
    EXPECT_EQ(feed.News().size(), 7u);
    EXPECT_EQ(feed.Version(), "");
    EXPECT_TRUE(announced_.isEmpty());
}

// The feed stays on its own server: a redirect to another host or port is not followed, and
// the log says so; one on the same server is.
TEST_F(NewsFeedTest, ARedirectIsFollowedOnlyOnTheSameHostAndPort) {
    FeedServer other;
    other.SetFeed(MakeFeed("9.0", "1", {{"Elsewhere", "https://example.net/else"}}));
    const QByteArray good = MakeFeed("3.0", "1", {{"Good", "https://example.net/good"}});
    const struct {
        const char* name;
        QString location;
    } refused[] = {
        {"another port", other.Address()},
        {"another host", QStringLiteral("http://localhost:%1/news/kavel.xml").arg(other.Port())},
    };
    for (const auto& c : refused) {
        LogLines log;
        WriteLastCopy(good);
        server_.SetResponse(test::RedirectResponse(c.location));
        const NewsFeed& feed = CheckFeed(server_.Address());
        // other saw no request, so the redirect was not followed.
        EXPECT_EQ(other.Requests(), 0) << c.name;
        EXPECT_EQ(ReadAll(LastCopy()), QString(good)) << c.name;
        ASSERT_EQ(feed.News().size(), 1u) << c.name;
        EXPECT_EQ(feed.News()[0].Text, "Good") << c.name;
        EXPECT_TRUE(log.Text().contains("redirected to " + c.location +
                                        ", another host or port: not followed"))
            << c.name << ": " << log.Text().toStdString();
    }

    LogLines log;
    // A relative location resolves on the feed's own server and is followed.
    server_.SetResponse(test::RedirectResponse("/news/moved.xml"));
    server_.SetResponseFor(
        "/news/moved.xml",
        test::OkResponse(MakeFeed("3.0", "1", {{"Moved", "https://example.net/m"}})));
    const NewsFeed& feed = CheckFeed(server_.Address());
    ASSERT_EQ(feed.News().size(), 1u);
    EXPECT_EQ(feed.News()[0].Text, "Moved");
    EXPECT_TRUE(ReadAll(LastCopy()).contains("Moved"));
    // The log names the address the feed finally came from.
    EXPECT_TRUE(log.Text().contains("came from " + server_.Address("/news/moved.xml")))
        << log.Text().toStdString();
}

TEST(RedirectAllowedTest, OnlyTheSameHostAndPortOrHttpToHttps) {
    // Host names compare without letter case, and a written default port equals none. The only
    // other change allowed is http to https on the same host and port, where no port means each
    // scheme's default: 8080 to 8080 passes, but 8080 to https's 443 does not. Nothing moves back
    // from https to http, and no other scheme is taken.
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"http://feed.example.net/a.xml", "http://feed.example.net/b.xml", true},
        {"http://feed.example.net/a.xml", "http://FEED.example.net:80/b.xml", true},
        {"http://feed.example.net/a.xml", "https://feed.example.net/a.xml", true},
        {"http://feed.example.net:8080/a", "https://feed.example.net:8080/a", true},
        {"https://feed.example.net/a.xml", "https://feed.example.net:443/b", true},
        {"https://feed.example.net/a.xml", "http://feed.example.net/a.xml", false},
        {"http://feed.example.net/a.xml", "http://feed.example.net:8080/a.xml", false},
        {"http://feed.example.net:8080/a", "https://feed.example.net/a", false},
        {"http://feed.example.net/a.xml", "http://other.example.net/a.xml", false},
        {"http://feed.example.net/a.xml", "http://127.0.0.1/a.xml", false},
        {"http://feed.example.net/a.xml", "ftp://feed.example.net/a.xml", false},
        {"http://feed.example.net/a.xml", "file:///etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedirectAllowed(QUrl(c.from), QUrl(c.to)), c.allowed) << c.from << " -> " << c.to;
}

TEST(OpenInstallerPageTest, SaysWhyThePageDidNotOpen) {
    QStringList opened;
    // Makes a desktop opener that records each page it is given and answers opens.
    const auto desktop = [&opened](bool opens) {
        return [&opened, opens](const QString& page) {
            opened << page;
            return opens;
        };
    };
    // An empty result means the page opened; otherwise the text says why.
    EXPECT_EQ(OpenInstallerPage("https://example.net/setup", desktop(true)), "");
    EXPECT_EQ(OpenInstallerPage("https://example.net/setup", desktop(false)),
              "The desktop could not open the installer page https://example.net/setup, so the "
              "program keeps running.");
    EXPECT_EQ(opened, QStringList({"https://example.net/setup", "https://example.net/setup"}));
    // An empty or non-web page gives the no-page message without asking the desktop, as the count
    // of opened pages, still two, shows.
    for (const char* none : {"", "file:///usr/bin/xterm"})
        EXPECT_EQ(OpenInstallerPage(none, desktop(true)),
                  "This build of the program has no installer page to download the new version "
                  "from, so the program keeps running.")
            << none;
    EXPECT_EQ(opened.size(), 2);
}

// Adds ProgramFixture's engine, list, settings and prompter to the feed fixture.
class NewsFeedRunTest : public NewsFeedTest, protected test::ProgramFixture {};

TEST_F(NewsFeedRunTest, ANewVersionArrivingDuringARunIsAnnouncedAfterIt) {
    ASSERT_TRUE(LoadLibraries(EngineLibraries)) << LastLoadError();
    list_.Add(
        {QString::fromStdString(fixtures::MakeMedia({.FileStem = "during", .Seconds = 0.6}))});
    BatchRun run(engine_, list_, settings_, catalog_, prompter_);
    RunController controller(run, list_, prompter_);
    bool ended = false;
    QObject::connect(&controller, &RunController::RunEnded, [&] { ended = true; });

    server_.SetFeed(MakeFeed("3.301", "1", {{"Entry", "https://example.net/"}}));
    // Hold keeps the answer back until Release, so the feed completes while the run is under way.
    server_.SetBehaviour(FeedServer::Behaviour::Hold);
    NewsFeed& feed = NewFeed(server_.Address());
    feed.FollowRun(controller);
    feed.Check();
    ASSERT_TRUE(controller.Start());
    // The request has reached the server before the answer is released.
    ASSERT_TRUE(WaitFor([&] { return server_.Requests() == 1; }));
    server_.Release();
    ASSERT_TRUE(WaitFor([&] { return feed.Done(); }));
    Settle();
    // The newer version, though, is held back while the run goes on.
    EXPECT_EQ(feed.News().size(), 1u);  // the news is there at once
    EXPECT_TRUE(announced_.isEmpty());

    ASSERT_TRUE(WaitFor([&] { return ended; }));
    Settle();
    EXPECT_TRUE(announced_.isEmpty());  // the run has ended, the window has not finished it
    // Only Finish releases the held announcement.
    controller.Finish();
    EXPECT_TRUE(announced_.isEmpty());  // from the event loop, not inside Finished
    Settle();
    EXPECT_EQ(announced_, QStringList{"3.301"});
    // The run itself went through the whole file.
    EXPECT_EQ(list_.Row(0).Progress, "100%");
}

}  // namespace
