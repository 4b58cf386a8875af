// How long the built Ovane takes from its start to the catalog page shown in its window, and
// what it holds resident then: five cold starts (a fresh home each, so no cache and no engine
// profile left from before) on the current X display (run it under xvfb-run), against the
// catalog stand-in in this process, with private buses and a temporary root. Ovane prints
// "first-page-shown <ms>" (steady clock) under ZUNO_BENCH_FIRST_PAGE. The baseline, started
// alternately with it in the same run, is this program re-run as a minimal web window that
// loads the same page and prints the same line.
//
//   ovane_start_bench                    the measurement (about a minute)
//   ovane_start_bench --plain-window URL the baseline program

#include "platform/MemoryUsage.h"
#include "testing/ChildLines.h"
#include "testing/FakeCatalogServer.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Starts = 5;
constexpr auto StartTimeout = std::chrono::seconds(60);

qint64 steadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int plainWindow(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QWebEngineView view;
    view.resize(1180, 740);
    bool told = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&] {
        if (told || !view.isVisible())
            return;
        told = true;
        std::printf("first-page-shown %lld\n", static_cast<long long>(steadyMilliseconds()));
        std::fflush(stdout);
    });
    view.show();
    view.load(QUrl(QString::fromLocal8Bit(argv[2])));
    return application.exec();
}

double residentMegabytes(qint64 pid)
{
    const qint64 bytes = zuno::platform::residentBytes(pid);
    return bytes < 0 ? -1 : double(bytes) / (1024.0 * 1024.0);
}

struct Start {
    qint64 milliseconds = 0;
    double residentMB = 0;
};

// One cold start of program: exec to its "first-page-shown" line, and its resident set then.
std::optional<Start> measureStart(const QString &program, const QStringList &arguments)
{
    // A fresh home: no cache, no engine profile, no preferences of an earlier start.
    QTemporaryDir home;
    zuno::testing::ScopedEnvironment environment;
    environment.set("HOME", QFile::encodeName(home.path()));
    for (const char *name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        environment.set(name, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(name)));

    const qint64 started = steadyMilliseconds();
    zuno::testing::ChildLines child(program, arguments);
    if (!child.isStarted())
        return std::nullopt;
    for (QString line = child.nextLine(StartTimeout); !line.isNull(); line = child.nextLine(StartTimeout)) {
        if (!line.startsWith(QLatin1String("first-page-shown ")))
            continue;
        Start start;
        start.milliseconds = line.mid(17).toLongLong() - started;
        start.residentMB = residentMegabytes(child.pid());
        child.terminate();
        child.waitForExit(std::chrono::seconds(10));
        return start;
    }
    std::fprintf(stderr, "%s showed no first page:\n%s\n", qPrintable(program),
                 child.standardError().constData());
    return std::nullopt;
}

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--plain-window")
        return plainWindow(argc, argv);
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "ovane_start_bench needs an X display: run it under xvfb-run\n");
        return 1;
    }

    zuno::testing::ScopedTempRoot root;
    zuno::testing::PrivateBus bus;
    zuno::testing::FakeCatalogServer server;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "needs dbus-daemon\n");
        return 1;
    }
    root.writeFile(
        QStringLiteral("etc/zuno/com.zunosoftware.zuno.plist"),
        QStringLiteral("<plist version=\"1.0\"><dict><key>vrq_url</key><string>%1</string></dict></plist>")
            .arg(server.vrqURL())
            .toUtf8());
    zuno::testing::ScopedEnvironment environment;
    environment.set("ZUNO_BENCH_FIRST_PAGE", "1");
    environment.set("QT_QPA_PLATFORM", "xcb");
    environment.set("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-gpu-compositing");
    // The engine's sandbox cannot run as root.
    if (::geteuid() == 0)
        environment.set("QTWEBENGINE_DISABLE_SANDBOX", "1");

    const QString page = server.catalogURL(QStringLiteral("/ovane2/index.html")).toString();
    std::vector<qint64> ovaneTimes;
    std::vector<qint64> plainTimes;
    std::vector<double> ovaneResident;
    std::vector<double> plainResident;
    for (int run = 0; run < Starts; ++run) {
        const auto ovane = measureStart(QStringLiteral(ZUNO_OVANE), {});
        const auto plain = measureStart(QCoreApplication::applicationFilePath(), {"--plain-window", page});
        if (!ovane || !plain)
            return 1;
        ovaneTimes.push_back(ovane->milliseconds);
        ovaneResident.push_back(ovane->residentMB);
        plainTimes.push_back(plain->milliseconds);
        plainResident.push_back(plain->residentMB);
    }
    const qint64 ovaneMedian = median(ovaneTimes);
    const qint64 plainMedian = median(plainTimes);
    std::printf("Ovane start to first page / plain web window (goal <= 1.5) %.2f\n",
                double(ovaneMedian) / double(std::max<qint64>(plainMedian, 1)));
    std::printf("Ovane resident memory, MB (goal <= 250) %.1f\n", median(ovaneResident));
    std::printf("medians of %d cold starts: Ovane %lld ms, %.1f MB; plain web window %lld ms, %.1f MB\n",
                Starts, static_cast<long long>(ovaneMedian), median(ovaneResident),
                static_cast<long long>(plainMedian), median(plainResident));
    return 0;
}
