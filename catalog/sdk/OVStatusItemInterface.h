#pragma once
// The toolbar's status item (label, progress bar, idle icon) as the catalog engine drives it.
// Callable from any thread: the item does its view work on the main thread.

#include <QString>
#include <QVariantMap>

namespace ovane {

class OVStatusItemInterface {
public:
    virtual ~OVStatusItemInterface() = default;

    virtual void updateLabel(const QString &text) = 0;
    // info: "Message" (text) and "Percent" (number; -1 for an indeterminate bar).
    virtual void startIndicatorWithInfo(const QVariantMap &info) = 0;
    // Stops the bar; clearLabel also empties the label.
    virtual void stopIndicatorAndClearLabel(bool clearLabel) = 0;
    // The bar follows the loading progress of the web views.
    virtual void startListeningForWebStatus() = 0;
};

} // namespace ovane
