// What the profile, App Store and book items read from their links and the book's location.

#include "catalog/engine/ConfigProfile.h"
#include "catalog/engine/Ebook.h"
#include "catalog/engine/MacApp.h"
#include "testing/catalog/FakeAppServices.h"

#include <gtest/gtest.h>

#include <limits>

namespace ovane {
namespace {

TEST(CatalogItemLinks, OnlyTheExactTrueAsksForUserLevelMdm)
{
    // Each value goes through both kinds of link, so the two readings cannot drift apart. Other
    // spellings, other words for yes, an encoded trailing space, an empty value and a missing
    // parameter must all leave the flag off.
    const struct {
        QString parameter;
        bool enable;
    } cases[] = {
        {"&enableUserLevelMdm=true", true},  {"&enableUserLevelMdm=TRUE", false},
        {"&enableUserLevelMdm=True", false}, {"&enableUserLevelMdm=1", false},
        {"&enableUserLevelMdm=yes", false},  {"&enableUserLevelMdm=true%20", false},
        {"&enableUserLevelMdm=", false},     {"", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ConfigProfile::fromUrl("ovane://showprofile?product=5" + c.parameter)->enableUserLevelMdm(),
                  c.enable)
            << c.parameter.toStdString();
        EXPECT_EQ(MacApp::fromUrl("ovane://showapp?product=7" + c.parameter)->enableUserLevelMdm(), c.enable)
            << c.parameter.toStdString();
    }
}

TEST(CatalogItemLinks, EachKindShowsAnImageOfItsOwnUntilTheServerGivesOne)
{
    zuno::testing::FakeAppServices services;
    const std::shared_ptr<OVDeployableObject> items[] = {
        ConfigProfile::fromUrl("ovane://showprofile?product=5"),
        MacApp::fromUrl("ovane://showapp?product=7"),
        Ebook::fromUrl("ovane://showbook?product=31"),
    };
    // Holds the images of the items before, so each new one is compared with all earlier ones.
    // QImage compares contents, so two separate copies of one picture would fail as well.
    QList<QImage> images;
    for (const auto &item : items) {
        const QImage image = item->defaultImage();
        EXPECT_FALSE(image.isNull()) << item->classDisplayName().toStdString();
        EXPECT_FALSE(images.contains(image)) << item->classDisplayName().toStdString();
        images << image;
    }
}

TEST(CatalogItemLinks, ABooksLocationTellsItsKindNameAndStoreIdentifier)
{
    const struct {
        QString location;
        QString type;
        QString name;
        // Null means the location is not the store's; 0 means the store's host occurs in it but no
        // identifier is read. In the second case "id42" stands in the query while the path is just
        // "/go", hence 0.
        std::optional<qint64> appleId;
    } cases[] = {
        {"https://itunes.apple.com/us/book/a-guide/id123456789", "iBookstore", "", 123456789},
        {"http://vrq.example.test/go?to=itunes.apple.com/book/id42", "iBookstore", "",
         0}, // the host anywhere
        {"http://vrq.example.test/books/Field%20Guide.epub", "in-house", "Field Guide.epub", std::nullopt},
        {"http://vrq.example.test/books/guide/", "in-house", "guide", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto book = Ebook::fromUrl("ovane://showbook?product=31&entity=ebook");
        book->setFileUrl(QUrl(c.location));
        EXPECT_EQ(book->bookType(), c.type) << c.location.toStdString();
        EXPECT_EQ(book->parseNameFromUrl(), c.name) << c.location.toStdString();
        EXPECT_EQ(book->getAppleIdFromUrl(), c.appleId) << c.location.toStdString();
        EXPECT_EQ(book->shouldSetName(), c.type == "iBookstore") << "the server's name for store books only";
    }
}

TEST(CatalogItemLinks, TheFirstChunkAsksForABoundedNumberOfSegments)
{
    // An infinite size is no usable length, so it counts like a missing one and gives 0.
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        // A first chunk of 250 out of 1000 makes four equal chunks, so 4 x 100 = 400 segments; a
        // first chunk that is the whole book gives 100. The result stops at 1,000, and a chunk or
        // size of zero gives 0 instead of a division by zero.
        float downloaded;
        float size;
        int segments;
    } cases[] = {
        {100, 1000, 1000},                                         // 100 times the number of equal chunks
        {250, 1000, 400},  {1000, 1000, 100}, {16384, 1e8f, 1000}, // about 610,000 asked: clamped
        {1, 1e12f, 1000}, // beyond the int range: clamped, no undefined cast
        {100, -1, 0},     // no length given
        {100, 0, 0},       {0, 1000, 0},      {0, 0, 0},           {100, infinity, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ebook::segmentsForFirstChunk(c.downloaded, c.size), c.segments)
            << c.downloaded << " of " << c.size;
}

TEST(CatalogItemLinks, TheResponseSuggestsTheBooksFileName)
{
    // Its last path component, "download.php", is the fallback when the header names no file.
    const QUrl url("http://vrq.example.test/books/download.php");
    const struct {
        // The cases fix the header's reading: escaped quotes and a semicolon inside quotes belong
        // to the name, the parameter's name may be in capitals, and filename* wins over filename.
        // The bytes after the percent signs are decoded in the stated charset, so %E9 in
        // iso-8859-1 and %C3%AF in UTF-8 are one letter each.
        QByteArray disposition;
        QString name;
    } cases[] = {
        {"attachment; filename=\"guide.epub\"", "guide.epub"},
        {"attachment; filename=guide.epub", "guide.epub"},
        {"attachment; filename=\"a \\\"quoted\\\"; name.epub\"", "a \"quoted\"; name.epub"},
        {"attachment; filename=\"plain.epub\"; filename*=UTF-8''gu%C3%AFde%20book.epub",
         "gu\u00efde book.epub"},
        {"attachment; FILENAME*=iso-8859-1'en'caf%E9.epub", "caf\u00e9.epub"},
        {"attachment", "download.php"},
        {"", "download.php"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Ebook::suggestedNameFromResponse(c.disposition, url), c.name)
            << c.disposition.toStdString();
    // With neither a header nor a last path component the suggestion is empty, and the caller has
    // to cope with that.
    EXPECT_EQ(Ebook::suggestedNameFromResponse({}, QUrl("http://vrq.example.test/")), QString(""));
}

} // namespace
} // namespace ovane
