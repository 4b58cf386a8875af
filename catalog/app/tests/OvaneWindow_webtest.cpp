// The built Ovane as a child on an X server of its own, against the catalog server program:
// the window it shows, seen on a grab of that whole screen (the other window tests' windows,
// on the display they share, cannot cover it there), and the clean-up request it sends
// when it is asked to end; and the server program's answer to the agent's user-name look-up.
#include "testing/ChildLines.h"
#include "testing/FakeCatalogServer.h"
#include "testing/PrivateBus.h"
#include "testing/PrivateXServer.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using zuno::testing::ChildLines;
using zuno::testing::waitUntil;

namespace {

// A start under the sanitizers on a loaded machine takes a while; no wait here ends early
// unless it failed.
constexpr auto childStartTime = 60s;

// The page's and the sidebar's background.
bool isWhite(QRgb pixel)
{
    return qRed(pixel) >= 0xfc && qGreen(pixel) >= 0xfc && qBlue(pixel) >= 0xfc;
}

// The toolbar's background: a light grey that is not white.
bool isToolbarGrey(QRgb pixel)
{
    const int low = std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    const int high = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)});
    return high - low <= 4 && low >= 0xd8 && high <= 0xfa;
}

// A selected row's background: a clear colour, far from any grey.
bool isSelectionColour(QRgb pixel)
{
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
               std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >
           60;
}

// The share (0 to 1) of the pixels of area for which test holds.
double share(const QImage &image, const QRect &area, bool (*test)(QRgb))
{
    const QRect inside = area & image.rect();
    if (inside.isEmpty())
        return 0;
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return double(count) / (inside.width() * inside.height());
}

// The bounding box of the pixels of colour; none when there is none.
std::optional<QRect> findColour(const QImage &image, const QColor &colour)
{
    const QRgb wanted = colour.rgb();
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xffffff) == (wanted & 0xffffff))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box.isNull() ? std::nullopt : std::optional<QRect>(box);
}

std::string describeRect(const QRect &rect)
{
    return QStringLiteral("%1x%2 at %3,%4")
        .arg(rect.width())
        .arg(rect.height())
        .arg(rect.x())
        .arg(rect.y())
        .toStdString();
}

// What the screen lacks of Ovane's window: the catalog page with its marker block (in the
// bottom right corner of the web view), the toolbar above it, and the sidebar at its left with
// the catalog's row selected. The window is found from the block: going up from it, the page's
// white ends at the toolbar; going left, the page's and then the sidebar's white end at the
// window's left edge.
std::vector<std::string> windowFaults(const QImage &shot)
{
    const auto marker = findColour(shot, QColor(zuno::testing::FakeCatalogServer::markerColor()));
    if (!marker)
        return {"no marker block of the page"};
    if (marker->size() != QSize(64, 64))
        return {"a marker block of " + describeRect(*marker)};
    int left = marker->left();
    while (left > 0 && isWhite(shot.pixel(left - 1, marker->center().y())))
        --left;
    int top = marker->top();
    while (top > 0 && isWhite(shot.pixel(marker->center().x(), top - 1)))
        --top;
    const QRect area(QPoint(left, top), marker->bottomRight());
    if (area.width() < 600 || area.height() < 300)
        return {"a window area below the toolbar of " + describeRect(area)};

    std::vector<std::string> faults;
    // The toolbar's left part (its buttons; the search field lies at the right).
    const QRect toolbar(area.left() + 5, area.top() - 40, 300, 35);
    if (share(shot, toolbar, isToolbarGrey) < 0.8)
        faults.push_back("no toolbar at " + describeRect(toolbar));
    const QRect selectedRow(area.left() + 60, area.top() + 5, 120, 35);
    if (share(shot, selectedRow, isSelectionColour) < 0.5)
        faults.push_back("no selected sidebar row at " + describeRect(selectedRow));
    const QRect page(area.left() + 400, area.top() + 5, area.width() - 400 - marker->width(), 35);
    if (share(shot, page, isWhite) < 0.9)
        faults.push_back("no page beside the sidebar at " + describeRect(page));
    return faults;
}

class OvaneWindow : public zuno::testing::TempRootTest {
protected:
    zuno::testing::PrivateBus bus;
    zuno::testing::PrivateXServer display;
    zuno::testing::ScopedEnvironment environment;

    // Ovane's surroundings: the private display, and a home of the child's own, so that its
    // engine keeps its files apart from this program's.
    void prepareOvane()
    {
        for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            environment.set(name,
                            QFile::encodeName(root.makePath(QStringLiteral("home/") + QLatin1String(name))));
        environment.set("DISPLAY", display.display());
    }

    // The private display's whole screen, read by the screen-grab program; null when it failed.
    QImage grabDisplay()
    {
        const QString file = root.makePath(QStringLiteral("shot.png"));
        QProcess grab;
        grab.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        grab.start(QStringLiteral(ZUNO_SCREEN_GRAB), {file});
        if (!grab.waitForFinished(zuno::testing::scaledMsecs(childStartTime)) || grab.exitCode() != 0)
            return {};
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
};

// The window shows the sidebar at the left of the catalog page and the toolbar above both;
// asked to end, Ovane sends the clean-up request.
TEST_F(OvaneWindow, ShowsTheCatalogBesideTheSidebarBelowTheToolbar)
{
    ASSERT_TRUE(bus.isRunning());
    ASSERT_TRUE(display.isRunning());
    ChildLines server(QStringLiteral(ZUNO_FAKE_CATALOG_SERVER), {});
    const QString ports = server.nextLine(childStartTime);
    const QRegularExpression portsLine(QStringLiteral("^http=(\\d+) https=\\d+ foreign=\\d+$"));
    const auto portsMatch = portsLine.match(ports);
    ASSERT_TRUE(portsMatch.hasMatch()) << ports.toStdString();
    root.writeFile(QStringLiteral("etc/zuno/com.zunosoftware.zuno.plist"),
                   QStringLiteral("<plist version=\"1.0\"><dict><key>vrq_url</key>"
                                  "<string>http://127.0.0.1:%1</string></dict></plist>")
                       .arg(portsMatch.captured(1))
                       .toUtf8());
    // A second plug-in, so that the sidebar shows (it hides while the catalog is the only one).
    root.writeFile(QStringLiteral("var/lib/zuno/Ovane/Plug-ins/helpdesk.xml"),
                   "<plugins><plugin><title>Help Desk</title><subtitle>Ask for help</subtitle>"
                   "<url>http://127.0.0.1/</url></plugin></plugins>");
    prepareOvane();
    ChildLines ovane(QStringLiteral(ZUNO_OVANE), {});
    ASSERT_TRUE(ovane.isStarted());
    QStringList requests;
    const auto waitForRequest = [&](const QString &start, std::chrono::milliseconds timeout) {
        return waitUntil(
            [&] {
                for (QString line = server.nextLine(0ms); !line.isNull(); line = server.nextLine(0ms)) {
                    requests << line;
                    if (line.startsWith(start))
                        return true;
                }
                return false;
            },
            timeout);
    };
    ASSERT_TRUE(waitForRequest(QStringLiteral("http GET /ovane2/index.html?"), childStartTime))
        << requests.join('\n').toStdString() << ovane.standardError().constData();

    // Until the window shows all of it: the page draws after the window shows, and the
    // sidebar appears once the second plug-in has loaded.
    QImage shot;
    std::vector<std::string> faults;
    waitUntil(
        [&] {
            shot = grabDisplay();
            faults = shot.isNull() ? std::vector<std::string>{"the screen could not be grabbed"}
                                   : windowFaults(shot);
            return faults.empty();
        },
        childStartTime);
    const QString folder = QStringLiteral(ZUNO_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(shot.isNull() || shot.save(folder + QStringLiteral("/ovane_main_window.png")));
    EXPECT_EQ(faults, std::vector<std::string>{}) << ovane.standardError().constData();

    ovane.terminate();
    EXPECT_EQ(ovane.waitForExit(childStartTime), 0) << ovane.standardError().constData();
    EXPECT_TRUE(waitForRequest(QStringLiteral("http GET /ovane2/ovresource/cleanup?uuid="), 10s))
        << requests.join('\n').toStdString();
    // The engine's dump of its settings is left out unless asked for.
    EXPECT_FALSE(ovane.standardError().contains("qt.webenginecontext")) << ovane.standardError().constData();
}

// A user's own logging rules come after Ovane's: asked for, the engine's dump is there.
TEST_F(OvaneWindow, TheUsersLoggingRulesShowTheEnginesSettings)
{
    ASSERT_TRUE(display.isRunning());
    prepareOvane();
    environment.set("QT_LOGGING_RULES", "qt.webenginecontext.info=true");
    ChildLines ovane(QStringLiteral(ZUNO_OVANE), {});
    ASSERT_TRUE(ovane.isStarted());
    EXPECT_TRUE(ovane.waitForStandardError("qt.webenginecontext:", childStartTime))
        << ovane.standardError().constData();
}

// The agent asks the catalog's server who signed in, below the server's address; the program
// answers and logs the request as every other.
TEST(CatalogServerProgram, AnswersTheAgentsUserNameLookUp)
{
    ChildLines server(QStringLiteral(ZUNO_FAKE_CATALOG_SERVER), {});
    const QString ports = server.nextLine(childStartTime);
    const auto port = QRegularExpression(QStringLiteral("^http=(\\d+) ")).match(ports);
    ASSERT_TRUE(port.hasMatch()) << ports.toStdString();
    const QString pathAndQuery = QStringLiteral("/ovane2/ovresource/username?uuid=0123-ABCD");

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port.captured(1)) + pathAndQuery))));
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }, childStartTime));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->readAll(), "demo-user");
    EXPECT_EQ(server.nextLine(childStartTime), "http GET " + pathAndQuery);
}

} // namespace
