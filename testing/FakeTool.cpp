#include "testing/FakeTool.h"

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

} // namespace

FakeTool::FakeTool(const QString &folder, const QString &name, const QByteArray &stdoutText,
                   const QByteArray &stderrText, int exitStatus)
    : m_path(QDir(folder).filePath(name))
{
    QDir().mkpath(folder);
    writeAll(m_path + QStringLiteral(".out"), stdoutText);
    writeAll(m_path + QStringLiteral(".err"), stderrText);
    // Arguments are stored NUL-separated so that any text survives, those of the last run and
    // a copy for each run by its number; stdin is read only when
    // it is not a terminal and not left open by the caller for prompts (timeout guards that).
    const QByteArray script =
        "#!/bin/sh\n"
        "self=\"$0\"\n"
        ": > \"$self.argv\"\n"
        "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$self.argv\"; done\n"
        "echo run >> \"$self.runs\"\n"
        "cp \"$self.argv\" \"$self.argv.$(($(wc -l < \"$self.runs\")))\"\n"
        "if [ -t 0 ]; then : > \"$self.stdin\"; else timeout 2 cat > \"$self.stdin\"; fi\n"
        "cat \"$self.out\"\n"
        "cat \"$self.err\" >&2\n"
        "exit " +
        QByteArray::number(exitStatus) + "\n";
    writeAll(m_path, script);
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

QStringList FakeTool::recordedArguments() const
{
    return argumentsIn(m_path + QStringLiteral(".argv"));
}

QList<QStringList> FakeTool::recordedCalls() const
{
    QList<QStringList> calls;
    for (int run = 1; run <= runCount(); ++run)
        calls << argumentsIn(m_path + QStringLiteral(".argv.%1").arg(run));
    return calls;
}

QStringList FakeTool::argumentsIn(const QString &file)
{
    const QByteArray raw = readAll(file);
    QStringList args;
    for (const QByteArray &part : raw.split('\0'))
        args << QString::fromUtf8(part);
    if (!args.isEmpty())
        args.removeLast(); // the text ends with a separator
    return args;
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

} // namespace zuno::testing
