#pragma once
// Another process starting /bin/true without pause while this object lives: the machine's rate
// of program starts at its height, so that a reader of the kernel's process events reads them in
// batches and most runs have ended by the time their start is read.

#include "platform/ChildProcess.h"

namespace zuno::testing {

class ProgramChurn {
public:
    ProgramChurn();
    ~ProgramChurn();
    ProgramChurn(const ProgramChurn &) = delete;
    ProgramChurn &operator=(const ProgramChurn &) = delete;

    // Whether it started.
    bool started() const { return m_started; }

private:
    platform::ChildProcess m_churn;
    bool m_started = false;
};

} // namespace zuno::testing
