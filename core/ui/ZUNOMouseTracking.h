#pragma once
// Told when the mouse enters or leaves a ZUNOView. Both operations are optional.

#include <QEnterEvent>

namespace zuno::core {

class ZUNOMouseTracking {
public:
    virtual ~ZUNOMouseTracking() = default;
    virtual void mouseEntered(QEnterEvent * /*event*/) {}
    virtual void mouseExited(QEvent * /*event*/) {}
};

} // namespace zuno::core
