#pragma once
// The toolbar's delegate as the rest of the application reaches it: it gives the status item.

namespace ovane {

class OVStatusItemInterface;

class OVToolbarDelegateInterface {
public:
    virtual ~OVToolbarDelegateInterface() = default;

    // The status item; owned by the delegate, which lives as long as the application.
    virtual OVStatusItemInterface *itunesToolBarItem() = 0;
};

} // namespace ovane
