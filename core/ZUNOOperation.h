#pragma once
// The core framework's base of queued work: a non-concurrent operation whose work is one
// overridable step, reporting "isExecuting" and "isFinished" to its observers.

#include "platform/Operation.h"

#include <atomic>

namespace zuno::core {

class ZUNOOperation : public platform::Operation {
public:
    bool isConcurrent() const override { return false; }
    bool isExecuting() const override { return m_executing.load(); }
    bool isFinished() const override { return m_finished.load(); }

    void updateExecuting(bool executing);
    void updateFinished(bool finished);

    // Goes straight to finished when finished or cancelled already; otherwise marks itself
    // executing and calls performOperation(), which must end with completeOperation().
    void start() override;
    // performOperation() then completeOperation(); named exceptions are swallowed.
    void main() override;
    virtual void performOperation() {}
    void completeOperation();

private:
    std::atomic<bool> m_executing{false};
    std::atomic<bool> m_finished{false};
};

} // namespace zuno::core
