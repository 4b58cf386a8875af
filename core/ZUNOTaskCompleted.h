#pragma once
// The delegate of a task runner: receives the accumulated output after every run.

#include <QString>

namespace zuno::core {

class ZUNOTaskCompleted {
public:
    virtual ~ZUNOTaskCompleted() = default;
    virtual void taskCompletedWithStdout(const QString &stdoutText, const QString &stderrp) = 0;
};

} // namespace zuno::core
