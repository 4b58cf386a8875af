#include "agent/SystemWrapper.h"

#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLocalTask.h"
#include "agent/ZBLogging.h"
#include "core/ZUNOErrors.h"
#include "platform/FileSystem.h"
#include "platform/OutputFile.h"
#include "platform/PathMap.h"
#include "platform/ShellCommand.h"

#include <QFile>

namespace zuno::agent {

namespace {

const QString kMarkerStart = QStringLiteral("<exitCode>");
const QString kMarkerEnd = QStringLiteral("</exitCode>");
constexpr int kNoStatus = -1;

// Copies every line it reads, byte for byte, to the file named by its argument and to its
// standard output; a last line without a line feed gets one.
const QByteArray kRedirectionScript = "#!/bin/sh\n"
                                      "while IFS= read -r LINE || [ -n \"$LINE\" ]; do\n"
                                      "\tprintf '%s\\n' \"$LINE\" >> \"$1\"\n"
                                      "\tprintf '%s\\n' \"$LINE\"\n"
                                      "done\n";

// A temporary file of this call, removed when it goes.
class CallFile {
public:
    explicit CallFile(const char *prefix)
        : m_path(platform::makeTemporaryFile(platform::mapPath(QStringLiteral("/private/tmp")),
                                             QString::fromLatin1(prefix)))
    {
    }
    ~CallFile()
    {
        if (!m_path.isNull())
            QFile::remove(m_path);
    }
    CallFile(const CallFile &) = delete;
    CallFile &operator=(const CallFile &) = delete;

    bool isValid() const { return !m_path.isNull(); }
    QString path() const { return m_path; }
    QString quoted() const { return SystemWrapper::fixParamForCommandString(m_path); }

    // Null when the file cannot be read.
    QString text() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QString m_path;
};

// The script replaces the call's empty file only once it is whole: the shell never runs a part.
bool writeScript(const CallFile &script)
{
    platform::OutputFile file;
    return file.open(script.path(), platform::OutputFile::Creation::Replace, 0700) &&
           file.write(kRedirectionScript) && file.close();
}

// What the shell gets: the agent's environment, or the fixed one of an elevated agent.
QStringList shellEnvironment()
{
    return ZBEnvironmentInfo::isElevatedForSessionUser() ? ZBLocalTask::childEnvironmentForRoot()
                                                         : QStringList();
}

platform::ShellResult runShell(const QString &command, ZUNOError *error)
{
    const platform::ShellResult result = platform::runShellCommand(command, shellEnvironment());
    if (!result.errorText.isEmpty())
        setError(error, ZUNOError::withMessage(core::ZUNOCoreErrorDomain, kNoStatus, result.errorText));
    else if (result.status != 0)
        setError(error, ZUNOError(core::ZUNOCoreErrorDomain, result.status));
    return result;
}

void setNoFileError(ZUNOError *error)
{
    setError(error, platform::posixError(errno, platform::mapPath(QStringLiteral("/private/tmp"))));
}

// The status of the last marker of the text, or kNoStatus when there is none.
int lastMarkerStatus(const QString &text)
{
    const qsizetype start = text.lastIndexOf(kMarkerStart);
    if (start < 0)
        return kNoStatus;
    const qsizetype valueStart = start + kMarkerStart.size();
    const qsizetype end = text.indexOf(kMarkerEnd, valueStart);
    bool ok = false;
    const int status = text.mid(valueStart, end - valueStart).toInt(&ok);
    return end >= 0 && ok ? status : kNoStatus;
}

} // namespace

QString SystemWrapper::executeSystemCommand(const QString &command, ZUNOError *error)
{
    const CallFile output("zuno-output-");
    if (!output.isValid()) {
        setNoFileError(error);
        return QString();
    }
    runShell(command + QStringLiteral(" > ") + output.quoted() + QStringLiteral(" 2>&1"), error);
    return output.text();
}

QString SystemWrapper::executeSystemCommandInShell(const QString &command, const QString &status,
                                                   ZUNOError *error)
{
    const CallFile script("zuno-redirect-");
    const CallFile output("zuno-output-");
    if (!script.isValid() || !output.isValid() || !writeScript(script)) {
        setNoFileError(error);
        return QString();
    }
    // The command runs in a subshell of its own, so an exit in it ends only that subshell
    // and the marker is always the last line.
    const QString line = QStringLiteral("( ( %1\n) 2>&1; echo \"%2$?%3\" ) 2>&1 | %4 %5")
                             .arg(command, kMarkerStart, kMarkerEnd, script.quoted(), output.quoted());
    ZBLogging::synchronizedPrintln(QStringLiteral("<progress status=\"%1\">").arg(status));
    ZUNOError runError;
    runShell(line, &runError);
    QString text = output.text();
    const int exitStatus = lastMarkerStatus(text);
    if (exitStatus != kNoStatus)
        text.remove(kMarkerStart + QString::number(exitStatus) + kMarkerEnd);
    if (exitStatus == kNoStatus)
        setError(error, runError.isNull() ? ZUNOError(core::ZUNOCoreErrorDomain, kNoStatus) : runError);
    else if (exitStatus != 0)
        setError(error, ZUNOError(core::ZUNOCoreErrorDomain, exitStatus));
    ZBLogging::synchronizedPrintln(QStringLiteral("</progress>"));
    return text;
}

QString SystemWrapper::commandStringFromArray(const QStringList &arguments)
{
    QStringList quoted;
    for (const QString &argument : arguments)
        quoted << fixParamForCommandString(argument);
    return quoted.join(QLatin1Char(' '));
}

QString SystemWrapper::fixParamForCommandString(const QString &parameter)
{
    QString inner = parameter;
    return QLatin1Char('\'') + inner.replace(QLatin1String("'"), QLatin1String("'\\''")) + QLatin1Char('\'');
}

} // namespace zuno::agent
