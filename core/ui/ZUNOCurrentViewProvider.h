#pragma once
// An object that names the view to show for it right now (a bar item's target, a node's
// data object). The answer is any object, so that a wrong one can be caught where it is
// used: callers accept a widget or nothing.

class QObject;

namespace zuno::core {

class ZUNOCurrentViewProvider {
public:
    virtual ~ZUNOCurrentViewProvider() = default;
    virtual QObject *currentView() = 0;
};

} // namespace zuno::core
