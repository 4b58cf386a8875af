#include "platform/PrivilegeBackend.h"

#include "platform/LowLevelIO.h"
#include "platform/OutputFile.h"
#include "platform/StreamPump.h"
#include "platform/ToolMap.h"

namespace zuno::platform {

namespace {

const QString kShell = QStringLiteral("/bin/sh");
// Runs the tool with its standard error beside its output, then adds a line of its own with
// the tool's exit status: the status travels on the same stream as the output.
const QString kStatusWrapper = QStringLiteral("\"$@\" 2>&1; printf '\\n%d\\n' \"$?\"");

// Forwards every call to the backend it was made from.
class ForwardingSession : public PrivilegeBackend {
public:
    explicit ForwardingSession(PrivilegeBackend &target) : m_target(target) {}

    int acquireAdminRight(const QList<AuthorizationItem> &environment, bool allowInteraction) override
    {
        return m_target.acquireAdminRight(environment, allowInteraction);
    }
    int executeWithPrivileges(const QString &tool, const QStringList &args, int *stdio) override
    {
        return m_target.executeWithPrivileges(tool, args, stdio);
    }
    int runWithPrivilegesAndWait(const QStringList &argv, const QByteArray &input,
                                 QByteArray *output) override
    {
        return m_target.runWithPrivilegesAndWait(argv, input, output);
    }
    void forget() override { m_target.forget(); }

private:
    PrivilegeBackend &m_target;
};

// Splits what the wrapper printed into the tool's output and its status; a negative status
// when the status line is missing (the wrapper never ran, or was ended itself).
int splitStatusLine(QByteArray &said)
{
    if (!said.endsWith('\n'))
        return errAuthorizationToolExecuteFailure;
    said.chop(1);
    const qsizetype separator = said.lastIndexOf('\n');
    bool ok = false;
    const int status = separator < 0 ? -1 : said.mid(separator + 1).toInt(&ok);
    if (!ok || status < 0)
        return errAuthorizationToolExecuteFailure;
    said.truncate(separator);
    return status;
}

} // namespace

std::unique_ptr<PrivilegeBackend> PrivilegeBackend::newSession()
{
    return std::make_unique<ForwardingSession>(*this);
}

int PrivilegeBackend::runWithPrivilegesAndWait(const QStringList &argv, const QByteArray &input,
                                               QByteArray *output)
{
    if (argv.isEmpty())
        return errAuthorizationInvalidSet;
    int stream = -1;
    const int started = executeWithPrivileges(
        kShell, QStringList{QStringLiteral("-c"), kStatusWrapper, QStringLiteral("sh")} + argv, &stream);
    if (started != errAuthorizationSuccess)
        return started;
    StreamPump pump;
    pump.adopt(stream, stream, -1);
    pump.writeToStdin(input);
    pump.closeStdinWhenWritten();
    QByteArray said;
    while (pump.isOutputOpen(StreamPump::Channel::Stdout))
        pump.pump(-1, [&said](StreamPump::Channel, const QByteArray &data) { said += data; });
    const int status = splitStatusLine(said);
    if (output)
        *output = said;
    return status;
}

int installFileAsRoot(PrivilegeBackend &session, const QString &source, const QString &target,
                      const QString &mode, QByteArray *output)
{
    return session.runWithPrivilegesAndWait(
        {toolPath(QStringLiteral("/usr/bin/install")), QStringLiteral("-D"), QStringLiteral("-o"),
         QStringLiteral("root"), QStringLiteral("-g"), QStringLiteral("root"), QStringLiteral("-m"), mode,
         QStringLiteral("-T"), source, target},
        {}, output);
}

int installDataAsRoot(PrivilegeBackend &session, const QByteArray &data, const QString &target,
                      const QString &mode, QByteArray *output)
{
    const QString folder = makePrivateFolder(temporaryFolder(), QStringLiteral("zuno-install."));
    if (folder.isNull())
        return errAuthorizationInternal;
    const QString source = folder + QStringLiteral("/data");
    OutputFile file;
    const bool written =
        file.open(source, OutputFile::Creation::New, 0600) && file.write(data) && file.close();
    const int status =
        written ? installFileAsRoot(session, source, target, mode, output) : errAuthorizationInternal;
    removeFileAndFolder(source);
    return status;
}

void wipeAuthorizationItems(QList<AuthorizationItem> &items)
{
    for (AuthorizationItem &item : items)
        item.value.fill('\0');
}

} // namespace zuno::platform
