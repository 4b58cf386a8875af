#pragma once
// The computer's management settings: the client preference file
// "/Library/Preferences/com.zunosoftware.zuno.plist", or, where it is missing, the legacy
// key=value file "/private/etc/zuno.conf". Both paths go through the path map. An instance is
// filled once, when it is made; it never watches the file.

#include "agent/ZBDefaultsWrapper.h"

#include <QByteArray>
#include <QString>

namespace zuno::agent {

inline const QString ZUNOPrefsFilePath = QStringLiteral("/Library/Preferences/com.zunosoftware.zuno.plist");
inline const QString ZUNOLegacyConfPath = QStringLiteral("/private/etc/zuno.conf");
inline const QString ZUNOVrqUrlRequiredException = QStringLiteral("VRQ URL Required");

class ZUNOPrefsFile {
public:
    // Loads the preferences; raises ZUNOException "VRQ URL Required" when neither file exists.
    ZUNOPrefsFile();
    // load == false leaves every property at its default.
    explicit ZUNOPrefsFile(bool load);
    static ZUNOPrefsFile withoutLoadingData() { return ZUNOPrefsFile(false); }

    void loadPreferencesData();
    // A file that is not a property list counts as a dictionary without keys.
    void loadPlistData(const QByteArray &data);
    void loadLegacyData(const QByteArray &data);

    // target + the property-list path: the path the saves name.
    QString configFilePath() const;
    void savePrefs();
    void writeDoNotUpgradeZUNO(bool value);

    // Trimmed of blanks, trailing "/" removed, then one "/" appended; a null or blank value
    // (or one made only of "/") clears the URL.
    void setVrqUrl(const QString &url);
    QString vrqUrl() const { return m_vrqUrl; }

    // 10 and 60 whenever the stored value is below 1.
    qint64 checkVrqConnectionTimeout() const
    {
        return m_checkVrqConnectionTimeout < 1 ? 10 : m_checkVrqConnectionTimeout;
    }
    qint64 defaultConnectionTimeout() const
    {
        return m_defaultConnectionTimeout < 1 ? 60 : m_defaultConnectionTimeout;
    }
    qint64 storedCheckVrqConnectionTimeout() const { return m_checkVrqConnectionTimeout; }
    qint64 storedDefaultConnectionTimeout() const { return m_defaultConnectionTimeout; }
    void setCheckVrqConnectionTimeout(qint64 value) { m_checkVrqConnectionTimeout = value; }
    void setDefaultConnectionTimeout(qint64 value) { m_defaultConnectionTimeout = value; }

    bool allowInvalidCertificate() const { return m_allowInvalidCertificate; }
    void setAllowInvalidCertificate(bool value) { m_allowInvalidCertificate = value; }
    bool doNotUpgradeZuno() const { return m_doNotUpgradeZuno; }
    void setDoNotUpgradeZuno(bool value) { m_doNotUpgradeZuno = value; }
    bool doNotUpgradeOvane() const { return m_doNotUpgradeOvane; }
    void setDoNotUpgradeOvane(bool value) { m_doNotUpgradeOvane = value; }
    bool appendUsersNotInDscl() const { return m_appendUsersNotInDscl; }
    void setAppendUsersNotInDscl(bool value) { m_appendUsersNotInDscl = value; }
    bool disableScreenShare() const { return m_disableScreenShare; }
    void setDisableScreenShare(bool value) { m_disableScreenShare = value; }
    bool doNotMigrateZuno() const { return m_doNotMigrateZuno; }
    void setDoNotMigrateZuno(bool value) { m_doNotMigrateZuno = value; }

    QString target() const { return m_target; }
    void setTarget(const QString &value) { m_target = value; }
    QString lastManagementFrameworkChangeID() const { return m_lastManagementFrameworkChangeID; }
    void setLastManagementFrameworkChangeID(const QString &value)
    {
        m_lastManagementFrameworkChangeID = value;
    }
    QString ovaneAppPath() const { return m_ovaneAppPath; }
    void setOvaneAppPath(const QString &value) { m_ovaneAppPath = value; }
    QString packageValidationLevel() const { return m_packageValidationLevel; }
    void setPackageValidationLevel(const QString &value) { m_packageValidationLevel = value; }
    qint64 maxClockSkew() const { return m_maxClockSkew; }
    void setMaxClockSkew(qint64 value) { m_maxClockSkew = value; }

private:
    // The file the saves write: with an empty target the mapped property list; else the
    // file's Linux place below target.
    QString saveFile() const;

    ZBDefaultsWrapper m_defaultsWrapper;
    bool m_allowInvalidCertificate = false;
    bool m_doNotUpgradeZuno = false;
    bool m_doNotUpgradeOvane = false;
    bool m_appendUsersNotInDscl = false;
    bool m_disableScreenShare = false;
    bool m_doNotMigrateZuno = false;
    QString m_target = QStringLiteral("");
    QString m_vrqUrl;
    QString m_lastManagementFrameworkChangeID;
    QString m_ovaneAppPath;
    QString m_packageValidationLevel;
    qint64 m_maxClockSkew = 0;
    qint64 m_checkVrqConnectionTimeout = 0;
    qint64 m_defaultConnectionTimeout = 0;
};

} // namespace zuno::agent
