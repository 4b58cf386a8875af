#pragma once
// The client tool for the enrollment pane's tests and screenshots: a fake "zuno" (over
// FakeTool) that reads a scenario file beside it at each run. Its verbs: checkVRQConnection
// prints the check text; enroll prints the prompts, reads the answers (recorded as its
// standard input) and prints the outcome; every other verb prints "done". Every run's
// arguments are recorded.

#include "testing/FakeTool.h"

#include <QString>
#include <QStringList>

namespace zuno::plugins::tests {

struct EnrollmentScenario {
    // What checkVRQConnection prints.
    QString check = QStringLiteral("The VRQ is available");
    // separate, together, split or none.
    QString prompts = QStringLiteral("separate");
    // computer_id (success when the answers are user and password, else "error 401"),
    // auth_required, error401, permission, computer_id+error401, computer_id+permission, other.
    QString outcome = QStringLiteral("computer_id");
    QString user = QStringLiteral("user");
    QString password = QStringLiteral("password");
    // A verb that sleeps without reading instead (checkVRQConnection or enroll): five minutes,
    // far beyond the tests' time-out, yet short enough that a test program that crashed before
    // killing its sleeper holds its runner's output pipe no longer than that.
    QString hang;
};

class FakeEnrollmentTool {
public:
    explicit FakeEnrollmentTool(const QString &folder);
    // Ends the sleepers that hanging runs left.
    ~FakeEnrollmentTool();

    QString path() const { return m_tool.path(); }
    void setScenario(const EnrollmentScenario &scenario) const;
    QList<QStringList> recordedRuns() const { return m_tool.recordedRuns(); }
    // The verbs of the runs so far, in order.
    QStringList verbs() const;
    // Whether a hanging run has gone to sleep (its id recorded for the destructor).
    bool hasSleeper() const;
    // The lines the last enroll read, each with its "\n".
    QByteArray recordedAnswers() const { return m_tool.recordedStdin(); }

private:
    testing::FakeTool m_tool;
};

} // namespace zuno::plugins::tests
