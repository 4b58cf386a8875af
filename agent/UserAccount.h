#pragma once
// One local user account as the agent knows it: ids, names, home folder with its size (kept
// both as text and in megabytes, always in step), flags and a few stored texts, with a short
// description and an XML form. A null text is a missing value.

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace zuno::agent {

class UserAccount {
public:
    UserAccount();
    static UserAccount accountWithUsername(const QString &userName, const QString &password);

    // Names for serialisers; nothing here reads them.
    QString xmlClassAlias() const { return m_xmlClassAlias; }
    QStringList xmlFieldOrder() const { return m_xmlFieldOrder; }

    bool isAdmin() const { return m_admin; }
    void setAdmin(bool admin) { m_admin = admin; }
    bool isNetworkUser() const { return m_networkUser; }
    void setNetworkUser(bool networkUser) { m_networkUser = networkUser; }
    bool isHiddenUser() const { return m_hiddenUser; }
    void setHiddenUser(bool hiddenUser) { m_hiddenUser = hiddenUser; }
    bool isSecureSSH() const { return m_secureSSH; }
    void setSecureSSH(bool secureSSH) { m_secureSSH = secureSSH; }
    bool isUsingFileVault() const { return m_usingFileVault; }
    void setUsingFileVault(bool usingFileVault) { m_usingFileVault = usingFileVault; }
    bool suppressSetupAssistant() const { return m_suppressSetupAssistant; }
    void setSuppressSetupAssistant(bool suppress) { m_suppressSetupAssistant = suppress; }

    QString uniqueId() const { return m_uniqueId; }
    void setUniqueId(const QString &uniqueId) { m_uniqueId = uniqueId; }
    QString userName() const { return m_userName; }
    // Stored without white space at both ends (line breaks stay).
    void setUserName(const QString &userName);
    QString realName() const { return m_realName; }
    void setRealName(const QString &realName) { m_realName = realName; }
    QString homeDirectory() const { return m_homeDirectory; }
    void setHomeDirectory(const QString &homeDirectory) { m_homeDirectory = homeDirectory; }
    QString homeDirectorySize() const { return m_homeDirectorySize; }
    // "n/a" gives -1 MB; any other text is read as a quantity ("1.5 GB") in whole MB.
    void setHomeDirectorySize(const QString &size);
    qint64 homeDirectorySizeMB() const { return m_homeDirectorySizeMB; }
    // Below 0 the text becomes "n/a"; else the size in its best unit ("1.5 GB").
    void setHomeDirectorySizeMB(qint64 megabytes);
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString hint() const { return m_hint; }
    void setHint(const QString &hint) { m_hint = hint; }
    QString shell() const { return m_shell; }
    void setShell(const QString &shell) { m_shell = shell; }
    QString picture() const { return m_picture; }
    void setPicture(const QString &picture) { m_picture = picture; }
    QString generatedUniqueId() const { return m_generatedUniqueId; }
    void setGeneratedUniqueId(const QString &id) { m_generatedUniqueId = id; }
    QString shadowHashContents() const { return m_shadowHashContents; }
    void setShadowHashContents(const QString &contents) { m_shadowHashContents = contents; }
    QString backupTo() const { return m_backupTo; }
    void setBackupTo(const QString &backupTo) { m_backupTo = backupTo; }
    QString installationType() const { return m_installationType; }
    // Stored in lower case.
    void setInstallationType(const QString &installationType)
    {
        m_installationType = installationType.toLower();
    }

    // A text property by its name ("userName", "realName", ...); null for an unknown name.
    QString textProperty(const QString &name) const;

    // Missing, blank or the root folder.
    bool isHomeDirectoryPathEmpty() const;
    // "username:<name> realname:<real name> home directory:<home>"; never the password.
    QString description() const;
    // The <user> element, one line per field, values trimmed and entity-encoded, a missing
    // value as "", flags as "true"/"false".
    QString toXml() const;

private:
    QString m_xmlClassAlias = QStringLiteral("account");
    QStringList m_xmlFieldOrder = {QStringLiteral("userName"),
                                   QStringLiteral("realName"),
                                   QStringLiteral("uniqueId=uniqueID"),
                                   QStringLiteral("homeDirectory"),
                                   QStringLiteral("homeDirectorySizeMB"),
                                   QStringLiteral("admin"),
                                   QStringLiteral("usingFileVault")};
    bool m_admin = false;
    bool m_networkUser = false;
    bool m_hiddenUser = false;
    bool m_secureSSH = false;
    bool m_usingFileVault = false;
    bool m_suppressSetupAssistant = false;
    QString m_uniqueId;
    QString m_userName;
    QString m_realName;
    QString m_homeDirectory;
    QString m_homeDirectorySize;
    qint64 m_homeDirectorySizeMB = -1;
    QString m_password;
    QString m_hint;
    QString m_shell;
    QString m_picture;
    QString m_generatedUniqueId;
    QString m_shadowHashContents;
    QString m_backupTo;
    QString m_installationType;
};

} // namespace zuno::agent
