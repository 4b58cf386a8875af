#pragma once
// The client tool "/usr/local/zuno/bin/zuno" as a scripted double, written where the tool map
// finds it below the temporary root (platform::toolPath), so that the agent run in-process or
// as a child process starts it by its usual path. It answers the verbs the agent runs:
// - "policy": writes its chunks one after another, a pause apart, each to standard output or
//   error as given, then ends with its status; or, when it waits for its end, stays until it
//   gets the terminate signal. The default chunks hold "[STEP n of 3]" lines, a line on
//   standard error, a character of two bytes split across two writes and a last line without
//   a line feed;
// - "kesmar": exits with its status (0 or 1);
// - "mdm": prints its text (the enrolment sentence, another text or nothing);
// - "notify": prints nothing and exits 0; the run after holdNextNotify only once released (or
//   at the terminate signal);
// - every other verb: prints nothing and exits 0.
// Every run records its arguments, user and group ids, PATH, process id and whether its
// standard input was at end of file.

#include "testing/FakeTool.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zuno::testing {

class FakeClientTool {
public:
    struct Chunk {
        QByteArray bytes;
        bool toStderr = false;
    };
    struct Run {
        QStringList arguments;
        uint uid = 0;
        uint gid = 0;
        QString path;
        qint64 pid = 0;
        bool stdinAtEnd = false;
    };

    // Writes the tool at toolPath("/usr/local/zuno/bin/zuno"): inside the root prefix set now.
    FakeClientTool();

    QString path() const { return m_tool.path(); }
    const FakeTool &tool() const { return m_tool; }

    void setPolicyOutput(const QList<Chunk> &chunks, int pauseMs = 30, int status = 0) const;
    // After its chunks the policy waits for the terminate signal instead of ending.
    void setPolicyWaitsForEnd(bool waits) const;
    // The next notify run (one only) stays until releaseNotify.
    void holdNextNotify() const;
    // Ends a held notify run; a hold not yet taken by a run goes too.
    void releaseNotify() const;
    void setKesmarStatus(int status) const;
    void setMdmOutput(const QByteArray &text) const;
    static QList<Chunk> defaultPolicyOutput();
    // What the default chunks give as one text (both streams, in order).
    static QString joined(const QList<Chunk> &chunks);

    // Every run so far, oldest first; a run appears once its records are complete.
    QList<Run> runs() const;
    QList<Run> runs(const QString &verb) const;

private:
    FakeTool m_tool;
};

} // namespace zuno::testing
