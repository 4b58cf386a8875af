#pragma once
// The host's toolbar and menu controls as the outline controller sees them: a flag per key
// telling whether the control is enabled. The host binds its actions to changed(); the
// controller switches every control off before a node's data object turns its own on.
// Main thread only.

#include <QMap>
#include <QObject>
#include <QStringList>

namespace zuno::packaging {

class ZUNOExternalControls : public QObject {
    Q_OBJECT

public:
    explicit ZUNOExternalControls(QObject *parent = nullptr);

    // changed() follows when the flag is new or differs.
    void setEnabled(const QString &key, bool enabled);
    // false for a key never set.
    bool isEnabled(const QString &key) const { return m_enabled.value(key, false); }
    QStringList keys() const { return m_enabled.keys(); }
    // Every key off.
    void disableAll();

signals:
    void changed(const QString &key, bool enabled);

private:
    QMap<QString, bool> m_enabled;
};

} // namespace zuno::packaging
