#pragma once
// One restricted-software definition of the server's list, with the two run-time flags that
// the enforcement keeps for it between scans.

#include <QMap>
#include <QString>

namespace zuno::agent {

class BlacklistedItem {
public:
    bool notify() const { return m_notify; }
    void setNotify(bool value) { m_notify = value; }
    bool killApp() const { return m_killApp; }
    void setKillApp(bool value) { m_killApp = value; }
    bool requireExactMatch() const { return m_requireExactMatch; }
    void setRequireExactMatch(bool value) { m_requireExactMatch = value; }
    bool deleteApp() const { return m_deleteApp; }
    void setDeleteApp(bool value) { m_deleteApp = value; }
    bool notified() const { return m_notified; }
    void setNotified(bool value) { m_notified = value; }
    bool isRunning() const { return m_isRunning; }
    void setIsRunning(bool value) { m_isRunning = value; }
    QString blacklistID() const { return m_blacklistID; }
    void setBlacklistID(const QString &value) { m_blacklistID = value; }
    QString name() const { return m_name; }
    void setName(const QString &value) { m_name = value; }
    QString process() const { return m_process; }
    void setProcess(const QString &value) { m_process = value; }
    QString message() const { return m_message; }
    void setMessage(const QString &value) { m_message = value; }
    // User name -> "" for each user whose processes are exempt.
    const QMap<QString, QString> &whitelistedUsers() const { return m_whitelistedUsers; }
    QMap<QString, QString> &whitelistedUsers() { return m_whitelistedUsers; }

    static QString getBoolVal(bool value);
    // Every field on its own line; the whitelist as {\n    "name" = "";\n} in key order.
    QString description() const;

private:
    bool m_notify = false;
    bool m_killApp = false;
    bool m_requireExactMatch = false;
    bool m_deleteApp = false;
    bool m_notified = false;
    bool m_isRunning = false;
    QString m_blacklistID;
    QString m_name;
    QString m_process;
    QString m_message;
    QMap<QString, QString> m_whitelistedUsers;
};

} // namespace zuno::agent
