// The download of a 64 MiB in-house book from the HTTP test server on the loopback interface
// through the catalog's book item (its progress callbacks and segments, a recording row, the
// open tool, which does nothing here), against a plain QNetworkAccessManager GET of the same
// file, read the same way, into a QSaveFile, then the same open tool started plainly. Goal: the
// item keeps at least 0.8 of the plain download's rate, the median of the ratios of 21 rounds,
// each one download of either kind back to back.

#include "bench/Rounds.h"
#include "catalog/engine/Ebook.h"
#include "platform/ToolMap.h"
#include "testing/FakeUrlOpener.h"
#include "testing/HttpTestServer.h"
#include "testing/ManualClock.h"
#include "testing/catalog/FakeAppServices.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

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

    // In memory where the system has such a folder: the save's flush to disk is the same on
    // both sides, and on a machine that builds meanwhile it takes from 10 ms to seconds.
    QTemporaryDir home{QDir(QStringLiteral("/dev/shm")).exists()
                           ? QStringLiteral("/dev/shm/ebook_download_bench-XXXXXX")
                           : QDir::tempPath() + QStringLiteral("/ebook_download_bench-XXXXXX")};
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

// One download through the item; false when it failed.
bool ebookDownload(Fixture &f, qint64 &progressCalls)
{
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
    return !failed && QFileInfo(item->downloadedPath()).size() == BookSize;
}

// The reader started as the item starts it (the open tool, which does nothing here), waited for.
bool openPlainly(const QString &path)
{
    const QByteArray tool = QFile::encodeName(zuno::platform::toolPath(QStringLiteral("/usr/bin/open")));
    const QByteArray file = QFile::encodeName(path);
    char *argv[] = {const_cast<char *>(tool.constData()), const_cast<char *>("-b"),
                    const_cast<char *>("com.apple.iBooksX"), const_cast<char *>(file.constData()), nullptr};
    pid_t pid = 0;
    int status = 0;
    return ::posix_spawn(&pid, tool.constData(), nullptr, nullptr, argv, environ) == 0 &&
           ::waitpid(pid, &status, 0) == pid;
}

// A download done plainly: the reply's buffer bounded and read in pieces through one buffer, as
// the item does, into a QSaveFile; then the reader started.
bool plainDownload(Fixture &f)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QDir().mkpath(folder);
    QNetworkAccessManager network;
    QSaveFile file(folder + QStringLiteral("/plain.epub"));
    file.open(QIODevice::WriteOnly);
    QNetworkReply *reply = network.get(QNetworkRequest(f.server.httpUrl(QStringLiteral("/books/guide"))));
    reply->setReadBufferSize(1024 * 1024);
    QByteArray piece(256 * 1024, Qt::Uninitialized);
    const auto drain = [&] {
        for (qint64 count; (count = reply->read(piece.data(), piece.size())) > 0;)
            file.write(piece.constData(), count);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, drain);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    drain();
    const bool ok = reply->error() == QNetworkReply::NoError && file.size() == BookSize && file.commit();
    reply->deleteLater();
    return ok && openPlainly(file.fileName());
}

constexpr int kRounds = 21;
double g_ratio = 0;

// Each iteration is one round: one download through the item and one plain one, back to back.
void BM_EbookBesidePlain(benchmark::State &state)
{
    Fixture &f = fixture();
    qint64 progressCalls = 0;
    bool ok = ebookDownload(f, progressCalls) && plainDownload(f); // the first of each starts up
    progressCalls = 0;
    const auto ebook = [&] { ok = ok && ebookDownload(f, progressCalls); };
    const auto plain = [&] { ok = ok && plainDownload(f); };
    std::vector<zuno::bench::Round> rounds;
    for (auto _ : state) {
        rounds.push_back(zuno::bench::runRound(int(rounds.size()), ebook, plain,
                                               [](auto &pass) { return zuno::bench::wallSecondsOf(pass); }));
        if (!ok) {
            state.SkipWithError("the download failed");
            return;
        }
    }
    const zuno::bench::Rates rates = zuno::bench::medianRates(rounds, double(BookSize));
    state.counters["ebook_bytes_per_second"] = rates.measured;
    state.counters["plain_bytes_per_second"] = rates.baseline;
    state.counters["progress_calls"] =
        benchmark::Counter(double(progressCalls), benchmark::Counter::kAvgIterations);
    // The rate's ratio is the time's ratio upside down.
    const double timeRatio = zuno::bench::medianTimeRatio(rounds);
    g_ratio = timeRatio > 0 ? 1 / timeRatio : 0;
}

BENCHMARK(BM_EbookBesidePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kRounds);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv); // the item's dialog panel is a widget
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ratio > 0)
        std::printf("ebook/baseline (goal >= 0.8) %.2f\n", g_ratio);
    benchmark::Shutdown();
    return 0;
}
