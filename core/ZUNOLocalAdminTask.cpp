#include "core/ZUNOLocalAdminTask.h"

#include "core/ZUNOAuthorization.h"
#include "core/ZUNOErrors.h"
#include "core/ZUNOShell.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/LowLevelIO.h"
#include "platform/StreamPump.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"
#include "platform/UserDatabase.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace zuno::core {

using platform::StreamPump;

namespace {

const QString kShell = QStringLiteral("/bin/sh");
const QString kFifoName = QStringLiteral("ZUNOLocalAdminTaskStdErr.err");

} // namespace

ZUNOLocalAdminTask::ZUNOLocalAdminTask(const QString &commandPath, const QStringList &args)
    : ZUNOBaseTask(commandPath, args)
{
    setPid(-1);
}

ZUNOLocalAdminTask::ZUNOLocalAdminTask(const QString &commandPath, const QString &argument)
    : ZUNOLocalAdminTask(commandPath, QStringList{argument})
{
}

ZUNOLocalAdminTask::~ZUNOLocalAdminTask()
{
    m_streams.reset();
    removeFifo();
}

ZUNOAuthorization &ZUNOLocalAdminTask::auth() const
{
    return ZUNOAuthorization::sharedAuthorization();
}

bool ZUNOLocalAdminTask::authenticateUsername(const QString &username, const QString &password,
                                              ZUNOError *error)
{
    auth().setAllowUserInteraction(m_allowUserInteraction);
    m_adminUsername = username.isNull() ? platform::currentUserName() : username;
    return auth().authenticateUsername(m_adminUsername, password, error);
}

QStringList ZUNOLocalAdminTask::argsWithStderr(const QString &fifoPath) const
{
    return QStringList{QStringLiteral("-c"), QStringLiteral("\"$@\" 2>") + ZUNOShell::singleQuoted(fifoPath),
                       QString(), platform::toolPath(commandPath())} +
           args();
}

// The named pipe lives in a folder of our own that nobody else can enter or replace; it is
// opened for reading and writing, so that opening needs no writer.
platform::UniqueDescriptor ZUNOLocalAdminTask::makeFifo()
{
    m_fifoFolder =
        platform::makePrivateFolder(platform::temporaryFolder(), QStringLiteral("ZUNOLocalAdminTask."));
    if (m_fifoFolder.isNull())
        return {};
    const QByteArray fifo = QFile::encodeName(fifoPath());
    if (::mkfifo(fifo.constData(), 0600) != 0)
        return {};
    return platform::UniqueDescriptor(::open(fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
}

bool ZUNOLocalAdminTask::performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error)
{
    platform::UniqueDescriptor fifo = makeFifo();
    if (!fifo.isOpen()) {
        const int reason = errno;
        removeFifo();
        ZUNOErrors::buildError(
            error, 1101, ZUNOCoreTaskObjectKey,
            QStringLiteral("Unable to capture error output for operation: '%1' (error = %2)")
                .arg(commandPath())
                .arg(reason));
        return false;
    }
    const QStringList shellArgs = argsWithStderr(fifoPath());
    ZUNOError failure;
    int stdio = -1;
    const bool started = auth().executeCommand(kShell, shellArgs, &stdio, &failure);
    if (started) {
        m_streams = std::make_unique<StreamPump>();
        m_streams->adopt(stdio, stdio, fifo.release());
        m_streams->setStdinErrorHandler(
            [](const QString &reason) { ZUNO_TRACE_ERROR(QStringLiteral("STDIN: %1").arg(reason)); });
        openStreams();
        if (input) {
            writeDataToStdin(*input);
            m_streams->closeStdinWhenWritten();
        }
        flushNotifications();
    } else {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to complete command /bin/sh %1: %2")
                             .arg(shellArgs.join(QLatin1Char(' ')), failure.localizedDescription()));
        setError(error, failure);
    }
    m_streams.reset();
    removeFifo();
    return started;
}

QString ZUNOLocalAdminTask::fifoPath() const
{
    return m_fifoFolder + QLatin1Char('/') + kFifoName;
}

void ZUNOLocalAdminTask::removeFifo()
{
    if (m_fifoFolder.isEmpty())
        return;
    platform::removeFileAndFolder(fifoPath());
    m_fifoFolder.clear();
}

void ZUNOLocalAdminTask::writeDataToStdin(const QByteArray &data)
{
    if (data.isEmpty() || !m_streams)
        return;
    m_streams->writeToStdin(data);
}

QString ZUNOLocalAdminTask::description() const
{
    return describe(QStringLiteral("ZUNOLocalAdminTask"));
}

void ZUNOLocalAdminTask::closeStdout()
{
    ZUNOBaseTask::closeStdout();
    if (m_streams)
        m_streams->closeOutput(StreamPump::Channel::Stdout);
    // The run ends with the command's standard output.
    if (isStderrOpen())
        closeStderr();
}

void ZUNOLocalAdminTask::closeStderr()
{
    ZUNOBaseTask::closeStderr();
    if (m_streams)
        m_streams->closeOutput(StreamPump::Channel::Stderr);
}

StreamPump::OutputHandler ZUNOLocalAdminTask::outputHandler()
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

void ZUNOLocalAdminTask::waitForOutput(int timeoutMs)
{
    if (m_streams)
        m_streams->pump(timeoutMs, outputHandler());
}

void ZUNOLocalAdminTask::waitForOutputServingEvents()
{
    if (m_streams)
        m_streams->pumpServingEvents(-1, outputHandler());
}
qint64 ZUNOLocalAdminTask::getPIDFromData(const QByteArray &data)
{
    const QString text = QString::fromUtf8(data);
    const qsizetype marker = text.indexOf(ZUNOPidMarker);
    if (marker < 0 || !text.contains(QLatin1Char(')')))
        return -1;
    qsizetype position = marker + ZUNOPidMarker.size();
    const qsizetype start = position;
    while (position < text.size() - 1 && text.at(position) != QLatin1Char(')'))
        ++position;
    if (position >= text.size() - 1)
        return -1;
    return ZUNOStringHelpers::intValue(text.mid(start, position - start));
}

void ZUNOLocalAdminTask::killProcess()
{
    if (pid() < 0)
        return;
    if (isStdoutOpen())
        closeStdout();
    if (isStderrOpen())
        closeStderr();
    auth().executeCommand(QStringLiteral("/bin/kill"), {QStringLiteral("-9"), QString::number(pid())},
                          nullptr);
}

} // namespace zuno::core
