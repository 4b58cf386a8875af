#pragma once
// Typed access to one preference domain of the current user: defaults for absent keys or
// values of the wrong kind, and values held in the process until synchronize.

#include "platform/PreferenceStore.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace zuno::core {

class ZUNOPreferences {
public:
    explicit ZUNOPreferences(const QString &appIdentifier);
    // The domain of the running application.
    static ZUNOPreferences withCurrentApplication();
    // The shared server-settings domain of the administrator tools.
    static ZUNOPreferences withVrq();

    // The main bundle's identifier.
    static QString currentAppIdentifier();
    static QString vrqAppIdentifier();

    QString appIdentifier() const { return m_appIdentifier; }
    void setAppIdentifier(const QString &appIdentifier);

    // The stored text, or defaultValue when the key is absent or holds no text.
    QString stringForKey(const QString &key, const QString &defaultValue) const;
    // The stored list; nothing when the key is absent or holds no list.
    std::optional<QStringList> stringArrayForKey(const QString &key) const;
    // The stored value when it reads as an integer (a number, or text of one), else the default.
    qint64 integerForKey(const QString &key, qint64 defaultValue) const;
    // The stored value when it reads as a boolean (a boolean, a number, or text such as
    // "YES", "false" or "1"), else the default.
    bool boolForKey(const QString &key, bool defaultValue) const;

    // A null string or no list removes the key.
    void setString(const QString &value, const QString &key);
    void setStringArray(const std::optional<QStringList> &value, const QString &key);
    void setInteger(qint64 value, const QString &key);
    void setBool(bool value, const QString &key);

    // Writes the pending changes of the domain and rereads it; false when it could not be written.
    bool synchronize();

private:
    QString m_appIdentifier;
    std::shared_ptr<platform::PreferenceStore> m_store;
};

} // namespace zuno::core
