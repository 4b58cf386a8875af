#pragma once
// One plain-text log: time-stamped lines appended to a file or to an open descriptor.
// Logging never fails for the caller; a log that cannot be opened writes nothing.

#include "platform/AppendLog.h"

#include <QByteArray>
#include <QString>
#include <mutex>

namespace zuno::core {

class ZUNOLogFile {
public:
    // Creates the missing folders and opens the file for appending. A null path gives a
    // log without a handle.
    explicit ZUNOLogFile(const QString &logFile);
    // Takes ownership of an open descriptor (closed with the log); -1 gives a log without
    // a handle.
    explicit ZUNOLogFile(int fileDescriptor);
    ~ZUNOLogFile();

    ZUNOLogFile(const ZUNOLogFile &) = delete;
    ZUNOLogFile &operator=(const ZUNOLogFile &) = delete;

    // Appends "<datestamp> <application identifier>: <message>\n" in a single write, so
    // whole lines from several threads and processes land one after the other.
    void log(const QString &message);
    // The current local time as "yyyy-MM-dd HH:mm:ss".
    static QString datestamp();

    // The path as given; null for a log made on a descriptor.
    QString logFile() const { return m_logFile; }
    // The descriptor lines are written to, -1 when there is none.
    int io() const { return m_log.descriptor(); }

private:
    const QByteArray &applicationIdentifier();

    QString m_logFile;
    platform::AppendLog m_log;
    QByteArray m_applicationIdentifier;
    std::once_flag m_identifierOnce;
};

} // namespace zuno::core
