#pragma once
// A fake command-line tool: an executable script that records its arguments and standard
// input to files beside it and prints canned output with a chosen exit status.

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
    // The arguments of every run so far, in order.
    QList<QStringList> recordedCalls() const;
    // What the last run read from its standard input.
    QByteArray recordedStdin() const;
    bool ran() const;
    // The number of runs so far.
    int runCount() const;

private:
    static QStringList argumentsIn(const QString &file);

    QString m_path;
};

} // namespace zuno::testing
