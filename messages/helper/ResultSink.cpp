#include "messages/helper/ResultSink.h"

#include "platform/Injectable.h"
#include "platform/RunLoop.h"

#include <QCoreApplication>
#include <atomic>
#include <cstdio>

namespace zuno::helper {

namespace {

class ProcessResultSink : public ResultSink {
public:
    void finish(const QString &printed, int status) override
    {
        if (m_finished.exchange(true))
            return;
        printResult(printed);
        // Queued, so that a result decided before the event loop runs still ends it.
        platform::RunLoop::post(QCoreApplication::instance(), [status] { QCoreApplication::exit(status); });
    }

private:
    std::atomic<bool> m_finished{false};
};

using Sink = platform::Injectable<ResultSink, ProcessResultSink>;

} // namespace

ResultSink &ResultSink::instance()
{
    return Sink::instance();
}

void ResultSink::install(ResultSink *sink)
{
    Sink::install(sink);
}

void printResult(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace zuno::helper
