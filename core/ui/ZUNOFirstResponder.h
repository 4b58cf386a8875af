#pragma once
// Decides whether a ZUNOView may take the keyboard focus. Optional: a view without this
// delegate always may.

namespace zuno::core {

class ZUNOView;

class ZUNOFirstResponder {
public:
    virtual ~ZUNOFirstResponder() = default;
    virtual bool becomeFirstResponder(ZUNOView & /*view*/) { return true; }
};

} // namespace zuno::core
