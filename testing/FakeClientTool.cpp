/*
 * Stands in for the client tool by steering one shell script through files that lie beside it. The
 * setters write small files whose names start with the tool's path, and the script reads them
 * while it runs, so the two sides share nothing but the folder. Each run answers with an info file
 * of its own, and runs() joins it to the arguments recorded by FakeTool. The constructor empties
 * the folder first, then installs the script and its default answers, so a double starts with no
 * runs.
 */
#include "testing/FakeClientTool.h"

#include "platform/ToolMap.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zuno::testing {

namespace {

// Sourced by the fake's script after it has recorded the arguments ("$self" the tool, "$run"
// the run's number, "$stdin_wait" its bound for the end of the input). A pause is a sleep in the background
// with none of our streams, so that the terminate signal ends the run at once and nothing left over holds the
// output open.
const QByteArray Script = R"sh(info="$self.info.$run"
if timeout "$stdin_wait" cat > /dev/null; then eof=1; else eof=0; fi
printf 'uid=%s\ngid=%s\npid=%s\neof=%s\npath=%s\n' "$(id -u)" "$(id -g)" "$$" "$eof" "$PATH" > "$info.tmp"
mv "$info.tmp" "$info"
pause() { sleep "$1" < /dev/null > /dev/null 2>&1 & pausing=$!; wait $pausing; }
case "$1" in
policy)
  trap 'kill $pausing 2> /dev/null; exit 143' TERM
  n=1
  while [ -e "$self.policy/$n" ]; do
    if [ -e "$self.policy/$n.err" ]; then cat "$self.policy/$n" >&2; else cat "$self.policy/$n"; fi
    pause "$(cat "$self.policy/pause")"
    n=$((n + 1))
  done
  while [ -e "$self.policy/wait" ]; do pause 1; done
  exit "$(cat "$self.policy/status")" ;;
notify)
  trap 'kill $pausing 2> /dev/null; exit 143' TERM
  if mv "$self.notify-hold" "$self.notify-held.$run" 2> /dev/null; then
    while [ -e "$self.notify-held.$run" ]; do pause 0.05; done
  fi
  exit 0 ;;
kesmar) exit "$(cat "$self.kesmar")" ;;
mdm) cat "$self.mdm"; exit 0 ;;
*) exit 0 ;;
esac)sh";

// Empty data still creates the file. Markers such as "4.err", "wait" and ".notify-hold" are made
// that way, since the script looks only at whether they exist.
void writeSetting(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(data);
}

// The tool's folder, without the records of an earlier double there.
QString freshFolder()
{
    const QString folder = QFileInfo(platform::toolPath(QStringLiteral("/usr/local/zuno/bin/zuno"))).path();
    QDir dir(folder);
    // The pattern takes in the tool and all that is named after it. Records are found by run
    // number, so a leftover "zuno.info.1" would pass for the first run of the new double.
    for (const QString &entry :
         dir.entryList({QStringLiteral("zuno*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFileInfo info(dir.filePath(entry));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    return folder;
}

} // namespace

// The folder is cleared while the argument is evaluated, before FakeTool's constructor runs, so
// the clearing can't take away what the new tool writes.
FakeClientTool::FakeClientTool() : m_tool(freshFolder(), QStringLiteral("zuno"))
{
    // The fragment tells itself whether standard input is at its end.
    m_tool.setReadsStdin(false);
    m_tool.setScript(Script);
    // The script ends policy and kesmar with the content of a status file, so both need one before
    // the first run.
    setPolicyOutput(defaultPolicyOutput());
    setKesmarStatus(0);
    setMdmOutput({});
    // Other users (an agent run as nobody) run it too.
    QDir folder = QFileInfo(m_tool.path()).dir();
    // Runs last, because it changes only the files that are there by now. The read bits are added
    // to those each file already has.
    for (const QString &file : folder.entryList(QDir::Files))
        QFile::setPermissions(folder.filePath(file), QFile::permissions(folder.filePath(file)) |
                                                         QFileDevice::ReadOther | QFileDevice::ReadGroup);
}

// Builds the folder anew, so no chunk of a longer earlier list survives. The "wait" marker goes
// too: call setPolicyWaitsForEnd(true) after this, not before. The script counts up from 1 and
// stops at the first number without a file.
void FakeClientTool::setPolicyOutput(const QList<Chunk> &chunks, int pauseMs, int status) const
{
    QDir folder(m_tool.path() + QStringLiteral(".policy"));
    folder.removeRecursively();
    QDir().mkpath(folder.path());
    for (int i = 0; i < chunks.size(); ++i) {
        const QString chunk = folder.filePath(QString::number(i + 1));
        writeSetting(chunk, chunks.at(i).bytes);
        if (chunks.at(i).toStderr)
            writeSetting(chunk + QStringLiteral(".err"), {});
    }
    // The script hands this to sleep, which takes seconds: 30 ms is written as "0.030".
    writeSetting(folder.filePath(QStringLiteral("pause")), QByteArray::number(pauseMs / 1000.0, 'f', 3));
    writeSetting(folder.filePath(QStringLiteral("status")), QByteArray::number(status));
}

// The script looks for the marker again about once a second, so removing it also lets a waiting
// run end with its set status.
void FakeClientTool::setPolicyWaitsForEnd(bool waits) const
{
    const QString marker = m_tool.path() + QStringLiteral(".policy/wait");
    if (waits)
        writeSetting(marker, {});
    else
        QFile::remove(marker);
}

// A notify run claims the hold by renaming the marker to one with its own run number. The rename
// works for one run only, so a second run at the same time passes straight through.
void FakeClientTool::holdNextNotify() const
{
    writeSetting(m_tool.path() + QStringLiteral(".notify-hold"), {});
}

void FakeClientTool::releaseNotify() const
{
    // The unclaimed marker goes before the held ones are listed. A run that claims it just before
    // this line has its held file in place by then, so the listing finds it; in the other order it
    // could be missed.
    QFile::remove(m_tool.path() + QStringLiteral(".notify-hold"));
    const QFileInfo tool(m_tool.path());
    QDir folder = tool.dir();
    for (const QString &held :
         folder.entryList({tool.fileName() + QStringLiteral(".notify-held.*")}, QDir::Files))
        folder.remove(held);
}

void FakeClientTool::setKesmarStatus(int status) const
{
    writeSetting(m_tool.path() + QStringLiteral(".kesmar"), QByteArray::number(status));
}

void FakeClientTool::setMdmOutput(const QByteArray &text) const
{
    writeSetting(m_tool.path() + QStringLiteral(".mdm"), text);
}

QList<FakeClientTool::Chunk> FakeClientTool::defaultPolicyOutput()
{
    return {
        {"Executing Policy Install Some Pkg...\n[STEP 1 of 3]\nChecking for pol"},
        {"icy ID 12...\n[STEP 2 of 3]\nInstalling Caf\xc3"},
        {"\xa9 Pkg.pkg...\n"},
        {"installer: warning: the disk is nearly full\n", true},
        {"[STEP 3 of 3]\nSubmitting log"},
    };
}

QString FakeClientTool::joined(const QList<Chunk> &chunks)
{
    // The bytes are joined before decoding. Decoded chunk by chunk, the two halves of the split
    // character (c3, then a9) would each become a replacement character.
    QByteArray all;
    for (const Chunk &chunk : chunks)
        all += chunk.bytes;
    return QString::fromUtf8(all);
}

QList<FakeClientTool::Run> FakeClientTool::runs() const
{
    QList<Run> runs;
    const QList<QStringList> arguments = m_tool.recordedRuns();
    for (int i = 0; i < arguments.size(); ++i) {
        const QByteArray info = readFile(m_tool.path() + QStringLiteral(".info.%1").arg(i + 1));
        // The script renames its finished info file into place, so a run still reading its input
        // has recorded arguments but no info yet. Numbering follows the arguments, so skipping it
        // doesn't shift later runs.
        if (info.isEmpty())
            continue;
        Run run;
        run.arguments = arguments.at(i);
        for (const QByteArray &line : info.split('\n')) {
            // Only the first "=" separates, so a PATH that contains one stays whole. The empty
            // piece after the last line feed gives an empty key, which matches nothing.
            const qsizetype equals = line.indexOf('=');
            const QByteArray key = line.left(equals);
            const QByteArray value = line.mid(equals + 1);
            if (key == "uid")
                run.uid = value.toUInt();
            else if (key == "gid")
                run.gid = value.toUInt();
            else if (key == "pid")
                run.pid = value.toLongLong();
            else if (key == "eof")
                run.stdinAtEnd = value == "1";
            else if (key == "path")
                run.path = QString::fromUtf8(value);
        }
        runs << run;
    }
    return runs;
}

QList<FakeClientTool::Run> FakeClientTool::runs(const QString &verb) const
{
    QList<Run> matching;
    for (const Run &run : runs())
        if (run.arguments.value(0) == verb)
            matching << run;
    return matching;
}

} // namespace zuno::testing
