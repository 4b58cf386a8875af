#pragma once
// ZUNOFileManager with the changing operations run as root: every tool runs as a privileged
// task (ZUNOLocalAdminTask) that authenticates with username() and password() first, and
// writes go to a temporary file as the calling user, are moved into place as root and are
// then given their owner and mode as root (root and 0644 unless the attributes name others).
//
// When authentication fails no tool runs: the operation fails with its own title, and its
// message carries the authentication error in brackets. A privileged tool that writes to
// its standard error has failed (its exit status cannot be known); that text is the
// reason. Queries, volumes and temporary items are those of ZUNOFileManager.

#include "core/ZUNOFileManager.h"

#include <functional>

namespace zuno::core {

class ZUNOLocalAdminTask;

class ZUNOAdminFileManager : public ZUNOFileManager {
public:
    ZUNOAdminFileManager() = default;
    // Overwrites the password it kept.
    ~ZUNOAdminFileManager() override;

    // A null user name stands for the current user.
    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString password() const { return m_password; }
    void setPassword(const QString &password);

    // Authenticates, then runs tool as root; see the class comment for what counts as failure.
    bool runShellCommand(const QString &tool, const QStringList &args, QString *output = nullptr) override;
    // Asks the task to authenticate; on failure the title "Failed to authenticate as admin user".
    bool authenticateTask(ZUNOLocalAdminTask &task);

    bool createFileAtPathContents(const QString &path, const QByteArray &contents,
                                  const ZUNOFileAttributes &attributes = {}) override;
    // "mkdir -p", then setPermissions() with the attributes.
    bool createDirectoryAtPath(const QString &path, const ZUNOFileAttributes &attributes = {}) override;
    // "rm -r".
    bool removeItemAtPath(const QString &path) override;
    // "mv".
    bool moveItemAtPath(const QString &from, const QString &to) override;
    // The lines "ls" prints for the folder.
    std::optional<QStringList> contentsOfDirectoryAtPath(const QString &path) override;
    // As the plain copy with privileged tools; a destination link is not removed first.
    bool copyItemAtPath(const QString &from, const QString &to) override;
    bool cpItemAtPath(const QString &from, const QString &to) override;
    bool writeString(const QString &text, const QString &path) override;
    bool writeDictionary(const QVariantMap &dictionary, const QString &path) override;
    bool setPermissions(const ZUNOFileAttributes &attributes, const QString &path) override;
    bool setRecursivePermissions(const ZUNOFileAttributes &attributes, const QString &path) override;

    // "chmod" with the octal bits when there are any, then "chown <owner>:<group>" when the
    // attributes name an owner or group; both with "-R" when recursive.
    bool assignPermissions(const ZUNOFileAttributes &attributes, const QString &path, bool recursive);

private:
    // Writes with write() to a fresh temporary file, moves that to path as root and gives it
    // the owner, group and mode of attributes (root and 0644 where they name none). Any
    // failure removes the temporary file and assigns title with path.
    bool writeAsAdmin(const QString &path, const QString &title, const ZUNOFileAttributes &attributes,
                      const std::function<bool(const QString &temporaryPath)> &write);
    // Runs tool; on failure assigns title with the tool, its arguments and description.
    bool runTool(const QString &tool, const QStringList &args, const QString &title,
                 const QString &description, QString *output = nullptr);

    QString m_username;
    QString m_password;
};

} // namespace zuno::core
