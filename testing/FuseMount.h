#pragma once
// A FUSE file system of a test's own: the program that serves it (bindfs, the kit's
// zuno-failing-fs) runs in the foreground, started with the mount point as its last argument,
// and the object waits until the mount point is a mount of its own. The mount goes (detached)
// and the program is killed with the object, whatever the test did. Mounting takes root where
// /dev/fuse or fusermount3 is root's alone.

#include "platform/ChildProcess.h"

#include <QString>
#include <QStringList>

namespace zuno::testing {

class FuseMount {
public:
    // Makes mountPoint when it is missing and starts program with arguments and mountPoint; the
    // program's own complaints go to the test's standard error.
    FuseMount(const QString &program, const QStringList &arguments, const QString &mountPoint);
    ~FuseMount();
    FuseMount(const FuseMount &) = delete;
    FuseMount &operator=(const FuseMount &) = delete;

    // Empty when it is mounted, else why not.
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }

private:
    QString m_path;
    QString m_failure;
    platform::ChildProcess m_server;
};

} // namespace zuno::testing
