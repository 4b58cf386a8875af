#pragma once
// The options of one zunoHelper run, looked up the way the system's user defaults do: the
// command line first ("-key value"), then the program's stored domain
// "com.zunosoftware.zunoHelper", whose values act as defaults for later runs. Keys are
// case-sensitive. The switches (-countdown, -lockHUD, -fullScreenIcon, -startlaunchd in any
// letter case, -help, -kill) never take the next argument as their value, so
// "-countdown -timeout 30" keeps its time-out.

#include "platform/PreferenceStore.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace zuno::helper {

inline const QString HelperDomain = QStringLiteral("com.zunosoftware.zunoHelper");

class HelperDefaults {
public:
    // arguments: the whole command line, the program's name first.
    explicit HelperDefaults(const QStringList &arguments);

    // The command line's value of key, else the stored one; invalid when neither has it.
    QVariant objectForKey(const QString &key) const;
    // A null string when the key has no value or a value that is no text or number.
    QString stringForKey(const QString &key) const;
    // The leading integer of a text; 0 when absent.
    qint64 integerForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;

    // Changes the stored domain (written at synchronize).
    void setObject(const QVariant &value, const QString &key);
    void removeObjectForKey(const QString &key);
    bool synchronize(ZUNOError *error = nullptr);

    // True for the options that take no value.
    static bool isSwitch(const QString &argument);

private:
    QVariantMap m_arguments;
    platform::PreferenceStore m_store;
};

} // namespace zuno::helper
