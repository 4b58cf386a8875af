#include "testing/Wait.h"

#include "platform/RunLoop.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace zuno::testing {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + scaled(timeout);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        // Handle what is pending, then sleep briefly so that a condition met by another
        // thread or process does not cost a busy loop.
        platform::RunLoop::runOnce();
        QThread::usleep(500);
    }
    return true;
}

double timeScale()
{
    static const double scale = [] {
        const QByteArray value = qgetenv("ZUNO_TEST_TIME_SCALE");
        if (value.isEmpty())
            return 1.0;
        // The same form as the scripts' scaled_seconds accepts (scripts/lib/time-scale.sh), so
        // that one value means the same to both. A test run with a mistyped scale would time
        // out as if unscaled and be hard to explain: it stops here instead.
        static const QRegularExpression number(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
        const double factor = value.toDouble();
        if (!number.match(QString::fromLatin1(value)).hasMatch() || factor < 1) {
            std::fprintf(stderr,
                         "ZUNO_TEST_TIME_SCALE must be a number of at least 1 (\"2\", \"1.5\"), not \"%s\"\n",
                         value.constData());
            std::fflush(stderr);
            std::_Exit(2);
        }
        return factor;
    }();
    return scale;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds bound)
{
    return std::chrono::milliseconds(std::llround(double(bound.count()) * timeScale()));
}

int scaledMsecs(std::chrono::milliseconds bound)
{
    return int(std::min<qint64>(scaled(bound).count(), std::numeric_limits<int>::max()));
}

} // namespace zuno::testing
