#include "core/ui/ZUNOBarViewItem.h"

#include "core/ui/ObjectDescription.h"
#include "core/ui/ZUNOBaseViewController.h"
#include "core/ui/ZUNOCurrentViewProvider.h"
#include "platform/ZUNOException.h"

#include <QWidget>

namespace zuno::core {

void ZUNOBarViewItem::setViewTarget(QObject *target)
{
    if (target == m_viewTarget)
        return;
    if (target && !target->isWidgetType() && !qobject_cast<ZUNOBaseViewController *>(target)) {
        throw ZUNOException(
            QStringLiteral("Unsupported bar item viewTarget"),
            QStringLiteral("ZUNOBarViewItem does not support view targets of class %1 (%2)")
                .arg(QString::fromLatin1(target->metaObject()->className()), objectDescription(target)));
    }
    m_viewTarget = target;
    m_targetView.reset(target && target->isWidgetType() ? static_cast<QWidget *>(target) : nullptr);
}

QWidget *ZUNOBarViewItem::contentView() const
{
    QObject *target = m_viewTarget;
    if (auto *provider = dynamic_cast<ZUNOCurrentViewProvider *>(target)) {
        QObject *answer = provider->currentView();
        if (!answer || answer->isWidgetType())
            return static_cast<QWidget *>(answer);
        throw ZUNOException(QStringLiteral("Unsupported bar item targetView"),
                            QStringLiteral("ZUNOBarViewItem viewTarget implements 'currentView' but does not "
                                           "return a valid NSView object (%1)")
                                .arg(objectDescription(answer)));
    }
    if (auto *controller = qobject_cast<ZUNOBaseViewController *>(target))
        return controller->view();
    return target && target->isWidgetType() ? static_cast<QWidget *>(target) : nullptr;
}

} // namespace zuno::core
