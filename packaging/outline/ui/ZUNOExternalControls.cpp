/*
 * Keeps one flag per key and signals real changes only, so disableAll() is silent for controls
 * already off.
 */
#include "packaging/outline/ui/ZUNOExternalControls.h"

namespace zuno::packaging {

ZUNOExternalControls::ZUNOExternalControls(QObject *parent) : QObject(parent) {}

void ZUNOExternalControls::setEnabled(const QString &key, bool enabled)
{
    const auto found = m_enabled.constFind(key);
    if (found != m_enabled.cend() && *found == enabled)
        return;
    m_enabled.insert(key, enabled);
    emit changed(key, enabled);
}

void ZUNOExternalControls::disableAll()
{
    // keys() is a separate list, so the map may change while the loop runs.
    for (const QString &key : keys())
        setEnabled(key, false);
}

} // namespace zuno::packaging
