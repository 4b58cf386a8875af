#include "core/ZUNOLocalAdminTask.h"

#include "core/ZUNOAuthorization.h"
#include "core/ZUNOErrors.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/LowLevelIO.h"
#include "platform/Trace.h"
#include "platform/UserDatabase.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::core {

namespace {

const QString kShell = QStringLiteral("/bin/sh");
const QString kFifoName = QStringLiteral("ZUNOLocalAdminTaskStdErr.err");
constexpr qsizetype kReadSize = 64 * 1024;

QString shellQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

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
    platform::closeDescriptor(m_stdio);
    platform::closeDescriptor(m_errFd);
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
    return QStringList{QStringLiteral("-c"), QStringLiteral("\"$@\" 2>") + shellQuoted(fifoPath), QString(),
                       commandPath()} +
           args();
}

bool ZUNOLocalAdminTask::performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error)
{
    // The named pipe lives in a folder of our own that nobody else can enter or replace.
    m_fifoFolder = platform::makePrivateFolder(QDir::tempPath(), QStringLiteral("ZUNOLocalAdminTask."));
    bool haveFifo = !m_fifoFolder.isNull();
    if (haveFifo) {
        const QByteArray fifo = QFile::encodeName(fifoPath());
        haveFifo = ::mkfifo(fifo.constData(), 0600) == 0 &&
                   (m_errFd = ::open(fifo.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) >= 0;
    }
    if (!haveFifo) {
        const int reason = errno;
        platform::closeDescriptor(m_errFd);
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
    const bool started = auth().executeCommand(kShell, shellArgs, &m_stdio, &failure);
    if (started) {
        openStreams();
        if (input) {
            writeDataToStdin(*input);
            ::shutdown(m_stdio, SHUT_WR);
        }
        flushNotifications();
    } else {
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to complete command /bin/sh %1: %2")
                             .arg(shellArgs.join(QLatin1Char(' ')), failure.localizedDescription()));
        setError(error, failure);
    }
    platform::closeDescriptor(m_stdio);
    platform::closeDescriptor(m_errFd);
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
    if (data.isEmpty() || m_stdio < 0)
        return;
    if (!platform::writeFully(m_stdio, data))
        ZUNO_TRACE_ERROR(QStringLiteral("STDIN: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
}

QString ZUNOLocalAdminTask::description() const
{
    return describe(QStringLiteral("ZUNOLocalAdminTask"));
}

void ZUNOLocalAdminTask::closeStdout()
{
    ZUNOBaseTask::closeStdout();
    platform::closeDescriptor(m_stdio);
    // The run ends with the command's standard output.
    if (isStderrOpen())
        closeStderr();
}

void ZUNOLocalAdminTask::closeStderr()
{
    ZUNOBaseTask::closeStderr();
    platform::closeDescriptor(m_errFd);
}

bool ZUNOLocalAdminTask::readChunk(int fd, OutputStream stream)
{
    // One buffer for the whole run: the base copies what it keeps of a chunk.
    if (m_readBuffer.isEmpty())
        m_readBuffer.resize(kReadSize);
    ssize_t n;
    while ((n = ::read(fd, m_readBuffer.data(), size_t(m_readBuffer.size()))) < 0 && errno == EINTR) {
    }
    if (n > 0) {
        outputReceived(stream, QByteArray::fromRawData(m_readBuffer.constData(), qsizetype(n)));
        return true;
    }
    // The named pipe is held open for writing by us too, so it never reaches end of file;
    // "nothing now" is all it can say.
    if (stream == OutputStream::Stderr)
        return false;
    // Standard output ended: take what standard error still holds before the run closes it.
    while (isStderrOpen() && m_errFd >= 0 && readChunk(m_errFd, OutputStream::Stderr)) {
    }
    outputReceived(OutputStream::Stdout, QByteArray());
    return false;
}

void ZUNOLocalAdminTask::waitForOutput(int timeoutMs)
{
    pollfd fds[2];
    nfds_t count = 0;
    const bool watchErr = isStderrOpen() && m_errFd >= 0;
    const bool watchOut = isStdoutOpen() && m_stdio >= 0;
    if (watchErr)
        fds[count++] = {m_errFd, POLLIN, 0};
    if (watchOut)
        fds[count++] = {m_stdio, POLLIN, 0};
    if (count == 0 || ::poll(fds, count, timeoutMs) <= 0)
        return;
    // Standard error first, so that text it got before standard output ended is not lost.
    if (watchErr && fds[0].revents)
        readChunk(m_errFd, OutputStream::Stderr);
    if (watchOut && fds[count - 1].revents && m_stdio >= 0)
        readChunk(m_stdio, OutputStream::Stdout);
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
