#include "packaging/ZUNOTool.h"

#include "core/ZUNOAuthorization.h"
#include "core/ZUNOBaseTask.h"
#include "core/ZUNOErrors.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOStreamDecoder.h"
#include "core/ZUNOTaskDelegate.h"
#include "platform/LowLevelIO.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"

#include <QFileInfo>

namespace zuno::packaging {

namespace {

const QString SudoPath = QStringLiteral("/usr/bin/sudo");
// What sudo -n says when it would have to ask: the older wording, then Debian 12's. The
// shorter text is part of both.
const QString SudoWantsPassword = QStringLiteral("a password is required");

bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// One read of fd; empty at the end of the stream or on error.
QByteArray readChunk(int fd)
{
    char buffer[4096];
    const qint64 n = platform::readSome(fd, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

} // namespace

QStringList ToolLineSplitter::feed(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineEnd(text.at(i)))
            continue;
        lines.append(m_tail + text.mid(start, i - start));
        m_tail.clear();
        start = i + 1;
    }
    m_tail += text.mid(start);
    return lines;
}

QString ToolLineSplitter::finish()
{
    QString tail = m_tail;
    m_tail.clear();
    return tail;
}

void ZUNOTool::runTool(const QString &tool, int mode, const QStringList &args)
{
    m_lastCommandOutput = QString();
    m_lastRunMode = 0;
    ZUNOError error;
    const QString program = platform::toolPath(tool);
    if (!QFileInfo::exists(program)) {
        ZUNO_TRACE_ERROR(QStringLiteral("Command-line tool does not exist: %1").arg(tool));
        core::ZUNOErrors::buildError(&error, 1101, core::ZUNOCoreTaskObjectKey,
                                     QStringLiteral("Command-line tool does not exist: '%1'").arg(tool));
        m_lastError = error;
        return;
    }
    switch (mode) {
    case PlainRun:
        runPlainTask(program, args, &error);
        break;
    case SudoRun:
        runPlainTask(SudoPath, QStringList{QStringLiteral("-n"), program} + args, &error);
        break;
    case AuthorizedRun:
        runAuthorized(program, args, &error);
        break;
    default:
        break;
    }
    if (!m_lastCommandOutput.isNull())
        m_lastRunMode = mode;
    m_lastError = error;
}

QString ZUNOTool::runTool(const QString &tool, const QStringList &args)
{
    runTool(tool, PlainRun, args);
    return m_lastCommandOutput;
}

QString ZUNOTool::runAdminTool(const QString &tool, const QStringList &args)
{
    if (!m_password.isNull()) {
        runTool(tool, AuthorizedRun, args);
        return m_lastCommandOutput;
    }
    runTool(tool, SudoRun, args);
    if (m_lastCommandOutput.contains(SudoWantsPassword))
        runTool(tool, AuthorizedRun, args);
    return m_lastCommandOutput;
}

void ZUNOTool::runPlainTask(const QString &program, const QStringList &args, ZUNOError *error)
{
    core::ZUNOLocalTask task(program, args);
    task.setDelegate(m_taskDelegate);
    // No input: a tool that asks for some ends instead of waiting.
    m_lastCommandOutput = task.runWithInputData(QByteArray(), error);
}

void ZUNOTool::runAuthorized(const QString &program, const QStringList &args, ZUNOError *error)
{
    auto &authorization = core::ZUNOAuthorization::sharedAuthorization();
    if (!authorization.authenticateUsername(m_username, m_password, error))
        return;
    int fd = -1;
    if (!authorization.executeCommand(program, args, &fd, error))
        return;
    platform::UniqueDescriptor stream(fd);
    readStream(stream.get(), program, args);
}

void ZUNOTool::readStream(int fd, const QString &program, const QStringList &args)
{
    // Lines go to the delegate with a task that only describes the run.
    core::ZUNOBaseTask description(program, args);
    core::ZUNOStreamDecoder decoder;
    ToolLineSplitter splitter;
    QByteArray output;
    const auto deliver = [&](const QStringList &lines) {
        for (const QString &line : lines)
            m_taskDelegate->taskReceivedLine(description, line);
    };
    for (QByteArray chunk = readChunk(fd); !chunk.isEmpty(); chunk = readChunk(fd)) {
        output += chunk;
        if (m_taskDelegate)
            deliver(splitter.feed(decoder.decode(chunk)));
    }
    if (m_taskDelegate) {
        deliver(splitter.feed(decoder.finish()));
        deliver({splitter.finish()});
    }
    // The tool ran: its output is never null, even when it printed nothing.
    m_lastCommandOutput = output.isEmpty() ? QStringLiteral("") : QString::fromUtf8(output);
}

QString ZUNOTool::findLineIn(const QStringList &lines, const QString &text)
{
    for (const QString &line : lines) {
        if (line.contains(text))
            return line;
    }
    return QString();
}

QString ZUNOTool::extractLineValue(const QString &line, const QString &separator, uint whichPart)
{
    const QStringList parts = line.split(separator);
    if (whichPart >= uint(parts.size()))
        return QString();
    return parts.at(whichPart).trimmed();
}

QString ZUNOTool::findStringField(const QString &field, const QStringList &lines)
{
    const QString line = findLineIn(lines, field);
    if (line.isNull() || !line.contains(QLatin1Char(':')))
        return QString();
    return extractLineValue(line, QStringLiteral(":"), 1);
}

qint64 ZUNOTool::findIntegerField(const QString &field, const QStringList &lines)
{
    // The leading integer, as "4096 bytes" reads 4096.
    const QString text = findStringField(field, lines);
    qsizetype end = 0;
    if (end < text.size() && (text.at(end) == QLatin1Char('-') || text.at(end) == QLatin1Char('+')))
        ++end;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.left(end).toLongLong();
}

} // namespace zuno::packaging
