#include "testing/FakeTool.h"

#include "testing/Wait.h"

#include <QDir>
#include <QFile>

namespace zuno::testing {

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

// Arguments are stored NUL-separated so that any text survives.
QStringList splitArguments(const QByteArray &raw)
{
    QStringList args;
    for (const QByteArray &part : raw.split('\0'))
        args << QString::fromUtf8(part);
    if (!args.isEmpty())
        args.removeLast(); // the text ends with a separator
    return args;
}

} // namespace

FakeTool::FakeTool(const QString &folder, const QString &name, const QByteArray &stdoutText,
                   const QByteArray &stderrText, int exitStatus)
    : m_path(QDir(folder).filePath(name))
{
    QDir().mkpath(folder);
    writeAll(m_path + QStringLiteral(".out"), stdoutText);
    writeAll(m_path + QStringLiteral(".err"), stderrText);
    // Each run's arguments go to "<fake>.argv" (the last run) and "<fake>.argv.<run>"; a run
    // is counted in "<fake>.runs" once its arguments and input are recorded. The
    // answers for a first argument live in "<fake>.answers/k<its bytes in hex>": "count"
    // answers "<n>.out", "<n>.err" and "<n>.status", and "used", the number taken so far.
    // stdin is read only when it is not a terminal and not left open by the caller for
    // prompts (timeout guards that, for two seconds stretched by the time scale: "stdin_wait",
    // which a script given with setScript uses too).
    const QByteArray script =
        "#!/bin/sh\n"
        "self=\"$0\"\n"
        "stdin_wait=" +
        QByteArray::number(double(scaled(std::chrono::seconds(2)).count()) / 1000) +
        "\n"
        "run=1; if [ -e \"$self.runs\" ]; then run=$(($(wc -l < \"$self.runs\") + 1)); fi\n"
        ": > \"$self.argv\"\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$self.argv\"; done\n"
        "cp \"$self.argv\" \"$self.argv.$run\"\n"
        "if [ -e \"$self.nostdin\" ] || [ -t 0 ]; then : > \"$self.stdin\"; "
        "else timeout \"$stdin_wait\" cat > \"$self.stdin\"; fi\n"
        "echo run >> \"$self.runs\"\n"
        "out=\"$self.out\"; err=\"$self.err\"; status=" +
        QByteArray::number(exitStatus) +
        "\n"
        "answers=\"$self.answers/k$(printf '%s' \"$1\" | od -An -v -tx1 | tr -d ' \\n')\"\n"
        "if [ $# -gt 0 ] && [ -d \"$answers\" ]; then\n"
        "  count=$(cat \"$answers/count\"); used=$(cat \"$answers/used\" 2>/dev/null || echo 0)\n"
        "  n=$((used + 1)); if [ \"$n\" -gt \"$count\" ]; then n=$count; fi\n"
        "  echo \"$n\" > \"$answers/used\"\n"
        "  out=\"$answers/$n.out\"; err=\"$answers/$n.err\"; status=$(cat \"$answers/$n.status\")\n"
        "fi\n"
        "if [ -e \"$self.sh\" ]; then . \"$self.sh\"; fi\n"
        "cat \"$out\"\n"
        "cat \"$err\" >&2\n"
        "exit \"$status\"\n";
    writeAll(m_path, script);
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

QStringList FakeTool::recordedArguments() const
{
    return splitArguments(readAll(m_path + QStringLiteral(".argv")));
}

QList<QStringList> FakeTool::recordedRuns() const
{
    QList<QStringList> runs;
    for (int run = 1; run <= runCount(); ++run)
        runs << splitArguments(readAll(m_path + QStringLiteral(".argv.%1").arg(run)));
    return runs;
}

QByteArray FakeTool::recordedStdin() const
{
    return readAll(m_path + QStringLiteral(".stdin"));
}

bool FakeTool::ran() const
{
    return runCount() > 0;
}

int FakeTool::runCount() const
{
    return int(readAll(m_path + QStringLiteral(".runs")).count('\n'));
}

void FakeTool::addAnswer(const QString &firstArgument, const QByteArray &stdoutText,
                         const QByteArray &stderrText, int exitStatus) const
{
    const QString folder =
        m_path + QStringLiteral(".answers/k") + QString::fromLatin1(firstArgument.toUtf8().toHex());
    QDir().mkpath(folder);
    const int n = readAll(folder + QStringLiteral("/count")).trimmed().toInt() + 1;
    const QString answer = folder + QLatin1Char('/') + QString::number(n);
    writeAll(answer + QStringLiteral(".out"), stdoutText);
    writeAll(answer + QStringLiteral(".err"), stderrText);
    writeAll(answer + QStringLiteral(".status"), QByteArray::number(exitStatus));
    writeAll(folder + QStringLiteral("/count"), QByteArray::number(n));
}

void FakeTool::setScript(const QByteArray &fragment) const
{
    const QString path = m_path + QStringLiteral(".sh");
    if (fragment.isEmpty())
        QFile::remove(path);
    else
        writeAll(path, fragment + '\n');
}

void FakeTool::setReadsStdin(bool reads) const
{
    const QString marker = m_path + QStringLiteral(".nostdin");
    if (reads)
        QFile::remove(marker);
    else
        writeAll(marker, {});
}

} // namespace zuno::testing
