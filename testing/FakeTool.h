#pragma once
// A fake command-line tool: an executable script that records its arguments and standard
// input to files beside it and prints canned output with a chosen exit status.
//
// Beyond one answer for every run, a fake can answer by the run's first argument (a verb
// such as "mount", or an option such as "-pkg"): the answers given for it are used one per
// run in the order they were added, and the last one repeats. A shell fragment, when set,
// runs in the fake's own shell before the answer is printed, with the tool's arguments as
// "$@": it can write files (a fake installer filling its "-target"), print, or end the run
// early with `exit` or `exec` (a fake that hands some runs to the real tool).
// Everything is kept in files, so answers and fragments can change between runs.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuno::testing {

class FakeTool {
public:
    // Writes the script at folder/name. stdoutText and stderrText are printed as given.
    FakeTool(const QString &folder, const QString &name, const QByteArray &stdoutText = {},
             const QByteArray &stderrText = {}, int exitStatus = 0);

    QString path() const { return m_path; }
    // The arguments of the last run, one entry each; empty when it never ran.
    QStringList recordedArguments() const;
    // The arguments of every run so far, in the order of the runs.
    QList<QStringList> recordedRuns() const;
    // What the last run read from its standard input.
    QByteArray recordedStdin() const;
    bool ran() const;
    // The number of runs so far.
    int runCount() const;

    // Adds an answer for runs whose first argument is firstArgument (see above).
    void addAnswer(const QString &firstArgument, const QByteArray &stdoutText,
                   const QByteArray &stderrText = {}, int exitStatus = 0) const;
    // Sets the shell fragment run before the answer; an empty one removes it.
    void setScript(const QByteArray &fragment) const;
    // Whether runs read their standard input (the default). A run whose caller leaves the
    // input open waits up to 2 seconds (stretched by the time scale, testing/Wait.h) for it;
    // fakes of tools that read none turn it off.
    void setReadsStdin(bool reads) const;

private:
    QString m_path;
};

} // namespace zuno::testing
