#pragma once
// A task delegate that collects the chunks of both output streams.

#include "core/ZUNOTaskDelegate.h"

#include <QStringList>

namespace zuno::core {

class ZUNOTaskResults : public ZUNOTaskDelegate {
public:
    void taskReceivedStdout(ZUNOBaseTask &task, const QString &chunk) override;
    void taskReceivedStderr(ZUNOBaseTask &task, const QString &chunk) override;

    bool hasStdoutText() const { return !m_stdouts.isEmpty(); }
    bool hasStderrText() const { return !m_stderrs.isEmpty(); }
    // The chunks joined with nothing between them.
    QString stdoutText() const { return m_stdouts.join(QString()); }
    QString stderrText() const { return m_stderrs.join(QString()); }
    QStringList stdouts() const { return m_stdouts; }
    QStringList stderrs() const { return m_stderrs; }

private:
    QStringList m_stdouts;
    QStringList m_stderrs;
};

} // namespace zuno::core
