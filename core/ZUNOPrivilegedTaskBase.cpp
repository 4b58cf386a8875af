#include "core/ZUNOPrivilegedTaskBase.h"

#include "core/ZUNOErrors.h"
#include "core/ZUNOShell.h"
#include "platform/Clock.h"
#include "platform/ToolMap.h"

#include <cerrno>

namespace zuno::core {

using platform::StreamPump;

namespace {

const QString kShell = QStringLiteral("/bin/sh");
const QString kFifoName = QStringLiteral("ZUNOLocalAdminTaskStdErr.err");
// How long a kill may take, a password prompt of sudo's included.
constexpr qint64 kKillWaitMs = 30000;

} // namespace

ZUNOPrivilegedTaskBase::ZUNOPrivilegedTaskBase(const QString &commandPath, const QStringList &args)
    : ZUNOBaseTask(commandPath, args)
{
}

ZUNOPrivilegedTaskBase::~ZUNOPrivilegedTaskBase()
{
    finishRun();
}

QStringList ZUNOPrivilegedTaskBase::argsWithStderr(const QString &fifoPath) const
{
    return QStringList{QStringLiteral("-c"), QStringLiteral("\"$@\" 2>") + ZUNOShell::singleQuoted(fifoPath),
                       QString(), platform::toolPath(commandPath())} +
           args();
}

// The named pipe lives in a folder of our own that nobody else can enter or replace; it is
// opened for reading and writing, so that opening needs no writer.
bool ZUNOPrivilegedTaskBase::makeFifo()
{
    m_fifoFolder =
        platform::makePrivateFolder(platform::temporaryFolder(), QStringLiteral("ZUNOLocalAdminTask."));
    if (m_fifoFolder.isNull())
        return false;
    m_fifo = platform::makeNamedPipe(fifoPath(), 0600);
    return m_fifo.isOpen();
}

QString ZUNOPrivilegedTaskBase::fifoPath() const
{
    return m_fifoFolder + QLatin1Char('/') + kFifoName;
}

bool ZUNOPrivilegedTaskBase::runAsRoot(const StartAsRoot &startAsRoot, const std::optional<QByteArray> &input,
                                       ZUNOError *error)
{
    finishRun();
    if (!makeFifo()) {
        const int reason = errno;
        finishRun();
        ZUNOErrors::buildError(
            error, 1101, ZUNOCoreTaskObjectKey,
            QStringLiteral("Unable to capture error output for operation: '%1' (error = %2)")
                .arg(commandPath())
                .arg(reason));
        return false;
    }
    int stdio = -1;
    const bool started = startAsRoot(kShell, argsWithStderr(fifoPath()), &stdio, error);
    if (started) {
        m_streams = std::make_unique<StreamPump>();
        m_streams->adopt(stdio, stdio, m_fifo.release());
        if (m_stdinErrorHandler)
            m_streams->setStdinErrorHandler(m_stdinErrorHandler);
        openStreams();
        if (input) {
            writeDataToStdin(*input);
            m_streams->closeStdinWhenWritten();
        }
        flushNotifications();
    }
    finishRun();
    return started;
}

void ZUNOPrivilegedTaskBase::killProcessAsRoot(const StartAsRoot &startAsRoot)
{
    if (pid() < 0)
        return;
    if (isStdoutOpen())
        closeStdout();
    if (isStderrOpen())
        closeStderr();
    // sudo may first ask for the password, which lives only as long as this process: a caller
    // that ends right after this call would take it away before sudo read it. The tool's
    // stream reaches its end once sudo and the kill have ended.
    int stdio = -1;
    if (!startAsRoot(QStringLiteral("/bin/kill"), {QStringLiteral("-9"), QString::number(pid())}, &stdio,
                     nullptr) ||
        stdio < 0)
        return;
    StreamPump stream;
    stream.adopt(-1, stdio, -1);
    platform::Clock &clock = platform::Clock::instance();
    const qint64 deadline = clock.monotonicMs() + kKillWaitMs;
    for (qint64 left = kKillWaitMs; left > 0 && stream.isOutputOpen(StreamPump::Channel::Stdout);
         left = deadline - clock.monotonicMs())
        stream.pump(int(left), [](StreamPump::Channel, const QByteArray &) {});
}

void ZUNOPrivilegedTaskBase::finishRun()
{
    m_streams.reset();
    m_fifo.reset();
    if (m_fifoFolder.isEmpty())
        return;
    platform::removeFileAndFolder(fifoPath());
    m_fifoFolder.clear();
}

void ZUNOPrivilegedTaskBase::setStdinErrorHandler(StreamPump::StdinErrorHandler handler)
{
    m_stdinErrorHandler = std::move(handler);
}

void ZUNOPrivilegedTaskBase::writeDataToStdin(const QByteArray &data)
{
    if (data.isEmpty() || !m_streams)
        return;
    m_streams->writeToStdin(data);
}

bool ZUNOPrivilegedTaskBase::cancel()
{
    if (m_streams)
        m_streams->closeStdin();
    if (isStdoutOpen())
        closeStdout();
    if (isStderrOpen())
        closeStderr();
    return true;
}

void ZUNOPrivilegedTaskBase::closeStdout()
{
    ZUNOBaseTask::closeStdout();
    if (m_streams)
        m_streams->closeOutput(StreamPump::Channel::Stdout);
    // The run ends with the command's standard output.
    if (isStderrOpen())
        closeStderr();
}

void ZUNOPrivilegedTaskBase::closeStderr()
{
    ZUNOBaseTask::closeStderr();
    if (m_streams)
        m_streams->closeOutput(StreamPump::Channel::Stderr);
}

StreamPump::OutputHandler ZUNOPrivilegedTaskBase::outputHandler()
{
    return [this](StreamPump::Channel channel, const QByteArray &data) {
        const bool isStdout = channel == StreamPump::Channel::Stdout;
        // The named pipe is held open for writing by us too, so it never reaches end of file.
        // When standard output ends, what standard error still holds is taken before the
        // run closes it.
        if (isStdout && data.isEmpty())
            m_streams->drain(StreamPump::Channel::Stderr, outputHandler());
        outputReceived(isStdout ? OutputStream::Stdout : OutputStream::Stderr, data);
    };
}

void ZUNOPrivilegedTaskBase::waitForOutput(int timeoutMs)
{
    if (m_streams)
        m_streams->pump(timeoutMs, outputHandler());
}

void ZUNOPrivilegedTaskBase::waitForOutputServingEvents()
{
    if (m_streams)
        m_streams->pumpServingEvents(-1, outputHandler());
}

} // namespace zuno::core
