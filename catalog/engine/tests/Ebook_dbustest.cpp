// The book item against the daemon's stand-in and a book server on the loopback interface, in
// a temporary home: in-house books downloaded and opened, store books opened from the Books
// library or by their store link, and the ways a book cannot be had.

#include "catalog/engine/Ebook.h"

#include "catalog/engine/tests/ItemBusFixture.h"
#include "core/ZUNOProgressUpdater.h"
#include "testing/FailingFileSystem.h"
#include "testing/FakeUrlOpener.h"
#include "testing/HttpTestServer.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <cerrno>
#include <cstring>

namespace ovane::testing {
namespace {

using zuno::testing::HttpTestServer;

// Given to the opener as the application for the reader's bundle id; tests without a reader leave
// that id unset or give it an empty text.
const QString Reader = QStringLiteral("/apps/fake-reader.desktop");
// Stands in for the store's host, so that the links of these tests count as store books without a
// real store address.
const QString StoreHost = QStringLiteral("store.example.test");
// The size makes the figures easy to follow: ten pieces of 100 bytes in served(), and 500 bytes as
// the half-way point.
const QByteArray Book = QByteArray(1000, 'b');
const QByteArray GuideDisposition = "attachment; filename=\"guide.epub\"";

// Gives each test a daemon that answers a book's request and a local server for the book and for
// its catalog data. book() makes the item and scripts the answers, served() describes a download
// that arrives in pieces, and downloaded() tells what was left in the Downloads folder. The base's
// SetUp() has to run before the services are pointed at the server.
class EbookTest : public ItemBusTest {
protected:
    void SetUp() override
    {
        ItemBusTest::SetUp();
        Ebook::setStoreHost(StoreHost);
        // The item asks for its catalog data below this address; book() puts the matching answer
        // at /ovane2/ebook/id/ and the id.
        services.resourceURL = server.httpUrl(QStringLiteral("/ovane2")).toString();
    }
    void TearDown() override
    {
        ItemBusTest::TearDown();
        // The host is static and outlives the fixture, so it is reset to keep later tests from
        // using this one.
        Ebook::setStoreHost(QString());
    }

    // A book whose request the daemon answers with location (and code).
    std::shared_ptr<Ebook> book(qint64 id, const QString &location, qint64 code = 0)
    {
        const auto item =
            follow(Ebook::fromUrl(QStringLiteral("ovane://showbook?entity=ebook&product=%1").arg(id)));
        // The name given here differs from the file names on purpose: it shows which books take
        // the server's name and which keep their file's.
        server.setExchange(
            QStringLiteral("/ovane2/ebook/id/%1").arg(id),
            HttpTestServer::answer("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>name</key>"
                                   "<string>Server Name</string></dict></plist>"));
        // A book that is ready is also told through an Error response: the location in it is what
        // counts, and the message "The e-book is ready" is no failure. Code 0 is the plain case; a
        // caller passes another one to have the item ask for an invitation.
        script(*item, {answer(dl::MessageReceivedResponse),
                       answer(dl::ErrorResponse, {{dl::ErrorCodeKey, code},
                                                  {dl::ErrorMsgKey, QStringLiteral("The e-book is ready")},
                                                  {dl::RedirectURLKey, location}})});
        return item;
    }
    static HttpTestServer::Exchange served(const QByteArray &disposition, bool chunked = false)
    {
        HttpTestServer::Exchange exchange = HttpTestServer::answer(Book);
        if (!disposition.isEmpty())
            exchange.headers.append({"Content-Disposition", disposition});
        // Small pieces with a pause between them make the book arrive over several reads, so that
        // there is progress to observe.
        exchange.pieceSize = 100;
        exchange.pieceDelayMs = 5;
        // A chunked answer has no Content-Length, so the item cannot know how much is still to
        // come.
        exchange.chunked = chunked;
        return exchange;
    }
    QString downloads() const { return root.path() + QStringLiteral("/home/user/Downloads"); }
    // Hidden files are listed too, so that a partial download under a dotted name would show up.
    QStringList downloaded() const { return QDir(downloads()).entryList(QDir::Files | QDir::Hidden); }

    HttpTestServer server;
    zuno::testing::FakeUrlOpener opener;
};

TEST_F(EbookTest, AnInHouseBookIsSavedInDownloadsAndOpenedWithTheReader)
{
    opener.setApplication(QStringLiteral("com.apple.iBooksX"), Reader);
    const struct {
        const char *what;
        QString path;
        HttpTestServer::Exchange exchange;
        QString fileName;
        bool withLength;
    } cases[] = {
        {"a length and a file name", "/books/guide", served(GuideDisposition), "guide.epub", true},
        {"chunked, without a length", "/books/chunked", served(GuideDisposition, true), "guide.epub", false},
        {"no name suggested", "/books/notes.epub", served({}), "notes.epub", true},
    };
    qint64 id = 31;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Two cases save the same file name; removing the old file makes sure that the one read
        // back comes from this run.
        QFile::remove(downloads() + "/" + c.fileName);
        server.setExchange(c.path, c.exchange);
        const auto item = book(id++, server.httpUrl(c.path).toString());
        QList<double> percentages;
        // Filled at the first progress report and then left alone, since the number of segments is
        // settled by the first chunk.
        std::optional<size_t> segments; // as the first chunk left them
        item->setNotifyProgress([&](zuno::core::ZUNOProgressUpdater &updater) {
            percentages << item->percentComplete();
            if (!segments)
                segments = updater.progressSegments().size();
        });
        item->run();
        ASSERT_TRUE(ends(index));
        const QString saved = downloads() + "/" + c.fileName;
        EXPECT_EQ(zuno::testing::readFile(saved), Book);
        // The reader is named by its bundle id and the saved file by its full path. A run is
        // recorded for each case, so the case's index finds its own.
        EXPECT_EQ(openTool.recordedRuns().value(index), (QStringList{"-b", "com.apple.iBooksX", saved}));
        EXPECT_EQ(item->parseErrorMessage(), QString()) << "succeeded";
        EXPECT_EQ(item->name(), QUrl(c.path).fileName(QUrl::FullyDecoded))
            << "the file's own name, not the server's";
        EXPECT_EQ(item->state(), QStringLiteral("complete"));
        ASSERT_FALSE(percentages.isEmpty());
        // The first read may bring anything from one piece to the whole book: 100 of 1,000 bytes
        // give 10 x 100 = 1,000 segments, and all 1,000 bytes give 100. The range allows for both.
        if (c.withLength) {
            // 100 per chunk of the size of the first, at most 1,000.
            EXPECT_GE(*segments, 100u);
            EXPECT_LE(*segments, 1000u);
            EXPECT_EQ(percentages.last(), 100.0);
            for (const double percent : percentages)
                EXPECT_GT(percent, 0.0);
        } else {
            EXPECT_EQ(*segments, 1u) << "no segments without a length";
            for (const double percent : percentages)
                EXPECT_LT(percent, 0.0) << "an indeterminate bar until it opens";
        }
        // Raised at the end of the loop because the row and the recorded run of this case are both
        // looked up by it.
        ++index;
    }
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(EbookTest, ABookThatCannotBeHadFailsTheRowAndKeepsNoFile)
{
    opener.setApplication(QStringLiteral("com.apple.iBooksX"), Reader);
    HttpTestServer::Exchange halfway = HttpTestServer::answer(Book);
    // The connection closes after 500 of the 1,000 bytes, so the transfer itself reports the
    // failure.
    halfway.closeAfter = 500;
    server.setExchange(QStringLiteral("/books/halfway"), halfway);
    // Whole to Qt: a chunked book that ends before the range it announced.
    HttpTestServer::Exchange shortRange = HttpTestServer::answer(Book.left(500), 206);
    // Announces 1,000 bytes while 500 are sent. The chunked body ends properly, so the missing
    // half shows only when the amount received is compared with this range.
    shortRange.headers = {{"Content-Range", "bytes 0-999/1000"}};
    shortRange.chunked = true;
    shortRange.pieceSize = 100;
    server.setExchange(QStringLiteral("/books/short-range"), shortRange);
    // The page that comes with the 404 has a body too; it must not be saved as if it were the
    // book.
    server.setExchange(QStringLiteral("/books/missing"), HttpTestServer::answer("Not here", 404));
    const QString noUrl = QStringLiteral("The operation couldn\u2019t be completed. (no url error 404.)");
    // The last two locations are turned down before any transfer, so there is no download notice,
    // just the row's text. One has an unclosed bracket and cannot be parsed; the other is a local
    // file, which must not be opened in place of a web address.
    const struct {
        const char *what;
        QString location;
        bool notice;     // the download's error notice
        QString failure; // null: the transfer's own text
    } cases[] = {
        {"a connection closed half-way", server.httpUrl("/books/halfway").toString(), true, QString()},
        {"a range that is not filled", server.httpUrl("/books/short-range").toString(), true, QString()},
        {"an error page", server.httpUrl("/books/missing").toString(), true, QString()},
        {"an invalid location", QStringLiteral("http://[::1/book.epub"), false, noUrl},
        {"a location that is no web address", QStringLiteral("file:///etc/hostname"), false, noUrl},
    };
    qint64 id = 31;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto item = book(id++, c.location);
        item->setName(QStringLiteral("Guide"));
        const qsizetype noticesBefore = notices().size();
        item->run();
        ASSERT_TRUE(ends(index++));
        const QString failure = item->parseErrorMessage();
        EXPECT_FALSE(failure.isEmpty());
        // For a broken transfer the wording belongs to the network code, so it is only required to
        // be there and to match the notice.
        if (!c.failure.isNull()) {
            EXPECT_EQ(failure, c.failure);
        }
        const auto shown = notices().mid(noticesBefore);
        if (c.notice) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first().value("heading"), QStringLiteral("Download Failed"));
            EXPECT_TRUE(shown.first().value("message").toString().endsWith(
                "could not be downloaded and opened.\n\n" + failure))
                << "the words, then the row's reason: "
                << shown.first().value("message").toString().toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty());
        }
    }
    // Checked once after all cases: a partial file left by one of them would still be in the
    // folder.
    EXPECT_EQ(downloaded(), QStringList()) << "no partial book";
    EXPECT_EQ(openTool.runCount(), 0);
}

// A Downloads folder on a file system that takes every write and says only at the sync that it
// kept none of them (NFS with the server's disk full, a fixture of the test's own): the row fails
// naming the book's file and why, and no book is left, whole or cut short.
TEST_F(EbookTest, ABookTheDiskDidNotKeepFailsTheRowAndKeepsNoFile)
{
    // Mounting needs root, so for other users the test is skipped and does not fail.
    ZUNO_SKIP_UNLESS_ROOT("mounts a file system");
    // Has to be in place before the item runs, so that the book is written to it. The writes
    // succeed and the sync reports EIO: code that checks its writes alone would take the book for
    // saved.
    const zuno::testing::FailingFileSystem disk(downloads(), {.syncError = EIO});
    if (!disk.failure().isEmpty())
        GTEST_SKIP() << disk.failure().toStdString();
    opener.setApplication(QStringLiteral("com.apple.iBooksX"), Reader);
    server.setExchange(QStringLiteral("/books/guide"), served(GuideDisposition));
    const auto item = book(31, server.httpUrl(QStringLiteral("/books/guide")).toString());
    item->run();
    ASSERT_TRUE(ends());
    // The reason names the full path and the system's own words for the error number, so the user
    // learns which file was lost and why.
    EXPECT_EQ(item->parseErrorMessage(),
              downloads() + QStringLiteral("/guide.epub: ") + QString::fromLocal8Bit(std::strerror(EIO)));
    // Hidden entries are counted as well, so a temporary file left behind would fail the check.
    EXPECT_EQ(QDir(disk.files()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << "no book, whole or cut short";
    EXPECT_EQ(openTool.runCount(), 0);
}

// A download stopped halfway (the item ended while the book comes) leaves an earlier book of its
// name as it was: the new one has no name until it is whole, and what came of it goes.
TEST_F(EbookTest, ABookStoppedHalfwayLeavesAnEarlierBookAsItWas)
{
    opener.setApplication(QStringLiteral("com.apple.iBooksX"), Reader);
    HttpTestServer::Exchange stands = HttpTestServer::answer(Book);
    stands.headers.append({"Content-Disposition", GuideDisposition});
    // The server sends 500 bytes and then holds the rest back, which keeps the download open for
    // as long as the test needs.
    stands.holdAfter = Book.size() / 2;
    server.setExchange(QStringLiteral("/books/stands"), stands);
    // Has the very name the server suggests for the new book, so a download that wrote straight to
    // its final name would destroy it.
    const QString saved = root.writeFile(QStringLiteral("home/user/Downloads/guide.epub"), "an earlier book");
    // The descriptors of this process open below the Downloads folder, a file without a name among
    // them.
    const auto openBelowDownloads = [&] {
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        // A descriptor's entry leads to what it has open: a file is listed as one.
        for (const QString &fd : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            // Linux shows a file without a name as a made-up name inside its folder, so the
            // comparison finds it too. The slash keeps a folder whose name merely begins the same
            // from matching.
            if (QFileInfo(descriptors.filePath(fd)).symLinkTarget().startsWith(downloads() + "/"))
                return true;
        }
        return false;
    };
    const auto item = book(31, server.httpUrl(QStringLiteral("/books/stands")).toString());
    item->run();
    // 500 is exact as a float, so the amounts can be compared for equality.
    ASSERT_TRUE(waitUntil([&] { return item->downloadedAmount() == float(Book.size() / 2); }));
    // Proves that the search does find the open download. Without this check its later "nothing
    // open" could also mean that it looked in the wrong place.
    EXPECT_TRUE(openBelowDownloads());
    EXPECT_EQ(zuno::testing::readFile(saved), "an earlier book") << "halfway";
    item->complete();
    ASSERT_TRUE(ends());
    // The descriptor may be closed a little after the row has ended, so its going is waited for.
    EXPECT_TRUE(waitUntil([&] { return !openBelowDownloads(); }));
    EXPECT_EQ(zuno::testing::readFile(saved), "an earlier book");
    EXPECT_EQ(downloaded(), QStringList{"guide.epub"});
    EXPECT_EQ(openTool.runCount(), 0);
}

TEST_F(EbookTest, AStoreBookOpensFromTheLibraryOrByItsStoreLink)
{
    opener.setApplication(QStringLiteral("com.apple.iBooksX"), Reader);
    const QString library = root.path() + "/Lib";
    const QString books = zuno::platform::mapPath(QStringLiteral(
        "~/Library/Containers/com.apple.BKAgentService/Data/Documents/iBooks/Books/Books.plist"));
    // Makes sure that the path was mapped below the test's home before a library file is written
    // there.
    ASSERT_TRUE(books.contains("/home/user/.local/share/zuno/containers/com.apple.BKAgentService/"))
        << books.toStdString();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(books).path()));
    // One identifier is stored as text and the other as a number: the lookup has to find the book
    // either way.
    ASSERT_TRUE(zuno::platform::writePropertyList(
        books,
        QVariantMap{
            {"Books", QVariantList{QVariantMap{{"itemId", "123456789"}, {"path", library + "/book.epub"}},
                                   QVariantMap{{"itemId", 42}, {"path", library + "/other.epub"}}}}}));
    const struct {
        QString location;
        qint64 appleId;
        // A book found in the library is opened from its file with the reader. One that is not,
        // such as id7, goes out as a link with the reader's own scheme. The replacement covers the
        // whole text and not just its start: in the last case "from=https" becomes
        // "from=itms-bookss" as well.
        QStringList opened;
    } cases[] = {
        {"https://store.example.test/book/a-guide/id123456789",
         123456789,
         {"-b", "com.apple.iBooksX", library + "/book.epub"}},
        {"https://store.example.test/book/id42", 42, {"-b", "com.apple.iBooksX", library + "/other.epub"}},
        {"https://store.example.test/book/id7", 7, {"itms-bookss://store.example.test/book/id7"}},
        {"http://store.example.test/book/id7?from=https",
         7,
         {"itms-bookss://store.example.test/book/id7?from=itms-bookss"}},
    };
    qint64 id = 31;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const auto item = book(id++, c.location);
        item->run();
        ASSERT_TRUE(ends(index));
        EXPECT_EQ(item->appleID(), c.appleId);
        EXPECT_EQ(openTool.recordedRuns().value(index), c.opened);
        EXPECT_EQ(item->parseErrorMessage(), QString());
        // A store book takes its name from the server.
        EXPECT_TRUE(waitUntil([&] { return item->name() == QStringLiteral("Server Name"); }));
        ++index;
    }
    EXPECT_TRUE(notices().isEmpty());
}

TEST_F(EbookTest, WithoutAReaderTheUserIsToldSo)
{
    // Just the text editor is known and the reader's id is not, so the choice falls to the book's
    // default viewer.
    opener.setApplication(QStringLiteral("com.apple.TextEdit"), QStringLiteral("/apps/editor.desktop"));
    server.setExchange(QStringLiteral("/books/guide"), served(GuideDisposition));
    // Three cases save to this path without removing the file in between. The notice of the second
    // names the same path again, so a later download takes the earlier one's place and no numbered
    // copy is made.
    const QString saved = downloads() + "/guide.epub";
    const struct {
        const char *what;
        QString location;
        // The text editor does not count as a reader even when it is the viewer, and an empty
        // value means there is none. Any other viewer gets the saved file, without a bundle id.
        QString viewer;  // the book's default viewer
        QString message; // the no-reader notice; null: none
        QStringList opened;
    } cases[] = {
        {"downloaded, the text editor its viewer",
         server.httpUrl("/books/guide").toString(),
         "/apps/editor.desktop",
         "The book was saved as " + saved + ", but this computer has no application to read it.",
         {}},
        {"downloaded, no viewer",
         server.httpUrl("/books/guide").toString(),
         "",
         "The book was saved as " + saved + ", but this computer has no application to read it.",
         {}},
        {"downloaded, another viewer",
         server.httpUrl("/books/guide").toString(),
         "/apps/viewer.desktop",
         QString(),
         {saved}},
        {"from the store",
         "https://store.example.test/book/id7",
         "",
         "Store books open in an e-book reader, and this computer has none.",
         {}},
    };
    qint64 id = 31;
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        opener.setFileViewer(c.viewer);
        // Taken before the run, because the opener's runs add up over the cases; an unchanged
        // count shows that nothing was opened.
        const int runs = openTool.runCount();
        const qsizetype noticesBefore = notices().size();
        const auto item = book(id++, c.location);
        item->run();
        ASSERT_TRUE(ends(index++));
        const auto shown = notices().mid(noticesBefore);
        if (c.message.isNull()) {
            EXPECT_TRUE(shown.isEmpty());
            EXPECT_EQ(item->parseErrorMessage(), QString());
            EXPECT_EQ(openTool.recordedArguments(), c.opened);
        } else {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.first().value("heading"), QStringLiteral("No E-Book Reader"));
            EXPECT_EQ(shown.first().value("message"), c.message);
            // The book was saved, yet the row fails: without a reader the user cannot use it.
            EXPECT_TRUE(item->parseErrorMessage().endsWith("could not be installed.")) << "the row fails";
            EXPECT_EQ(openTool.runCount(), runs);
        }
    }
    EXPECT_TRUE(QFile::exists(saved)) << "the book stays in Downloads";
}

TEST_F(EbookTest, AnInvitationIsAskedForOnlyWithAReader)
{
    auto *panel = services.dialog_panel();
    for (const bool reader : {true, false}) {
        SCOPED_TRACE(reader ? "with a reader" : "without");
        // The empty path takes the reader away again for the second round; the opener is shared by
        // both.
        opener.setApplication(QStringLiteral("com.apple.iBooksX"), reader ? Reader : QString());
        const qsizetype noticesBefore = notices().size();
        // The code turns the location into an invitation to accept, so it is not treated as a book
        // to download.
        const auto item =
            book(reader ? 31 : 32, "https://vpp.example.test/invite", dl::VppInvitationNeededCode);
        item->run();
        if (reader) {
            // The daemon's answer has to arrive before the prompt can open, so the panel is waited
            // for.
            ASSERT_TRUE(waitUntil([&] { return panel->isActive(); }));
            EXPECT_EQ(panel->headingHolder(), QStringLiteral("Invitation Not Yet Accepted"));
            panel->canelButton()->click();
            ASSERT_TRUE(ends(0));
            EXPECT_EQ(item->parseErrorMessage(), QStringLiteral("Cancelled"));
        } else {
            ASSERT_TRUE(ends(1));
            // An invitation would be of no use without a reader, so the item must end with the
            // notice and not ask.
            EXPECT_FALSE(panel->isActive()) << "no prompt";
            ASSERT_EQ(notices().size(), noticesBefore + 1);
            EXPECT_EQ(notices().last().value("message"),
                      QStringLiteral("Store books open in an e-book reader, and this computer has none."));
        }
        // However the item ended, it must have stopped listening, or later answers would still
        // reach it.
        EXPECT_FALSE(item->isRegistered());
    }
}

TEST_F(EbookTest, OnlyTheLocationOrAPolicyErrorEndsTheItem)
{
    opener.setApplication(QStringLiteral("com.apple.iBooksX"), Reader);
    // For policies and profiles these two answers mark the row as running; a book has to pass over
    // them.
    const FakeResponse started = answer(dl::StartedResponse, {{dl::ProcessIdKey, 4242}});
    const FakeResponse output = answer(dl::OutputDataResponse, {{dl::DataKey, QStringLiteral("line\n")}});

    // Made without book(), since both items need answers other than the usual pair.
    const auto failed = follow(Ebook::fromUrl(QStringLiteral("ovane://showbook?entity=ebook&product=31")));
    script(*failed, {answer(dl::MessageReceivedResponse), started, output,
                     answer(dl::PolicyErrorResponse, {{dl::ErrorKey, error(dl::TaskErrorsDomain, 1)}})});
    failed->run();
    ASSERT_TRUE(ends(0));
    EXPECT_EQ(
        failed->parseErrorMessage(),
        QStringLiteral("The operation couldn\u2019t be completed. (com.zunosoftware.task.errors error 1.)"));

    const auto opened = follow(Ebook::fromUrl(QStringLiteral("ovane://showbook?entity=ebook&product=32")));
    script(*opened, {answer(dl::MessageReceivedResponse), started, output,
                     answer(dl::ErrorResponse, {{dl::RedirectURLKey, "https://store.example.test/book/id7"}}),
                     answer(dl::FinishedResponse)});
    opened->run();
    ASSERT_TRUE(ends(1));
    // The Finished comes after the answer that ended the item, so its posting is awaited by type
    // and id before the endings are counted.
    ASSERT_TRUE(daemon->waitForPost([](const auto &post) {
        return post.userInfo.value(dl::ResponseTypeKey) == dl::FinishedResponse &&
               post.userInfo.value(dl::EntityIdKey) == 32;
    }));
    EXPECT_EQ(row(0).pendings + row(1).pendings, 0) << "Started and OutputData change nothing";
    // Two items make two endings; a third would mean that the Finished had ended the second item
    // again.
    EXPECT_EQ(queue.endings, 2) << "the late Finished changes nothing";
    EXPECT_EQ(opened->parseErrorMessage(), QString());
}

} // namespace
} // namespace ovane::testing
