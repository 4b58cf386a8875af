#pragma once
// The base of the agent's wrappers around the system's command-line tools: one ZBLocalTask,
// made with the wrapper, runs every tool of that wrapper, synchronously on the caller's
// thread. A wrapper serves one thread at a time.

#include "agent/ZBLocalTask.h"

namespace zuno::agent {

class BaseSystemCommandWrapper {
public:
    BaseSystemCommandWrapper() = default;
    virtual ~BaseSystemCommandWrapper() = default;
    BaseSystemCommandWrapper(const BaseSystemCommandWrapper &) = delete;
    BaseSystemCommandWrapper &operator=(const BaseSystemCommandWrapper &) = delete;

    ZBLocalTask &localTask() { return m_localTask; }

private:
    ZBLocalTask m_localTask;
};

} // namespace zuno::agent
