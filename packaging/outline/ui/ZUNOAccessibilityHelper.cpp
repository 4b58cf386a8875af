/*
 * Lets descriptions onto widgets only when the system version read by initialize() passes the 10.6
 * check; before that call, or after a failed read, the version is empty and setting a description
 * does nothing.
 */
#include "packaging/outline/ui/ZUNOAccessibilityHelper.h"

#include "core/ZUNOOsInfo.h"
#include "platform/ZUNOException.h"

#include <QWidget>

namespace zuno::packaging {

void ZUNOAccessibilityHelper::initialize()
{
    try {
        core::ZUNOOsInfo info;
        info.update();
        m_osVersion = info.osVersion();
    } catch (const zuno::ZUNOException &) {
        m_osVersion = QStringLiteral("");
    }
}

bool ZUNOAccessibilityHelper::canMessWithAccessibilityAttributes() const
{
    return !m_osVersion.isEmpty() && core::ZUNOOsInfo::isVersion(m_osVersion, QStringLiteral("10.6"));
}

void ZUNOAccessibilityHelper::setAccessibilityDescriptionFor(QWidget *object, const QString &text) const
{
    if (object && canMessWithAccessibilityAttributes())
        object->setAccessibleDescription(text);
}

} // namespace zuno::packaging
