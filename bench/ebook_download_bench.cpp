// The download of a 64 MiB in-house book from the HTTP test server on the loopback interface
// through the catalog's book item (its progress callbacks and segments, a recording row, an
// open tool that does nothing), against a plain QNetworkAccessManager GET of the same file into
// a QSaveFile. Goal: the item keeps at least 0.8 of the plain download's rate.

#include "bench/RateReporter.h"
#include "catalog/engine/Ebook.h"
#include "platform/ToolMap.h"
#include "testing/FakeUrlOpener.h"
#include "testing/HttpTestServer.h"
#include "testing/ManualClock.h"
#include "testing/catalog/FakeAppServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr qint64 BookSize = 64 * 1024 * 1024;

struct Fixture {
    Fixture()
    {
        // The Downloads folder of a home of our own.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/.config"));
        server.setExchange(QStringLiteral("/books/guide"),
                           zuno::testing::HttpTestServer::answer(QByteArray(BookSize, 'b')));
        opener.setApplication(QStringLiteral("com.apple.iBooksX"), QStringLiteral("/apps/reader.desktop"));
        zuno::platform::overrideTool(QStringLiteral("/usr/bin/open"), QStringLiteral("/bin/true"));
    }
    ~Fixture() { zuno::platform::overrideTool(QStringLiteral("/usr/bin/open"), QString()); }

    QTemporaryDir home;
    zuno::testing::HttpTestServer server;
    zuno::testing::FakeUrlOpener opener;
    zuno::testing::FakeAppServices services;
    // The item's response timer never fires while it downloads.
    zuno::testing::ManualClock clock;
};

Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

void BM_EbookDownload(benchmark::State &state)
{
    Fixture &f = fixture();
    qint64 progressCalls = 0;
    for (auto _ : state) {
        const auto item = ovane::Ebook::fromUrl(QStringLiteral("ovane://showbook?entity=ebook&product=31"));
        QEventLoop loop;
        bool failed = false;
        item->setNotifyProgress([&](zuno::core::ZUNOProgressUpdater &) { ++progressCalls; });
        item->setNotifyCompleted([&](const std::optional<zuno::ZUNOError> &) {
            failed = !item->parseErrorMessage().isEmpty();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        item->run();
        item->setFileUrl(f.server.httpUrl(QStringLiteral("/books/guide")));
        item->launchEbook();
        loop.exec();
        if (failed) {
            state.SkipWithError("the download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * BookSize);
    state.counters["progress_calls"] =
        benchmark::Counter(double(progressCalls), benchmark::Counter::kAvgIterations);
}

void BM_PlainDownload(benchmark::State &state)
{
    Fixture &f = fixture();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    for (auto _ : state) {
        QNetworkAccessManager network;
        QSaveFile file(folder + QStringLiteral("/plain.epub"));
        file.open(QIODevice::WriteOnly);
        QNetworkReply *reply = network.get(QNetworkRequest(f.server.httpUrl(QStringLiteral("/books/guide"))));
        QObject::connect(reply, &QNetworkReply::readyRead, [&] { file.write(reply->readAll()); });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        file.write(reply->readAll());
        const bool ok = reply->error() == QNetworkReply::NoError && file.commit();
        reply->deleteLater();
        if (!ok) {
            state.SkipWithError("the download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * BookSize);
}

BENCHMARK(BM_EbookDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_PlainDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the item's dialog panel is a widget
    benchmark::Initialize(&argc, argv);
    zuno::bench::RateReporter reporter("bytes_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("ebook/baseline", "BM_EbookDownload", "BM_PlainDownload", "0.8");
    benchmark::Shutdown();
    return 0;
}
