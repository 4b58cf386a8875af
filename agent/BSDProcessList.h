#pragma once
// The computer's process table as the agent's callers read it: one dictionary per process
// ("path", "pid", "uid").

#include "platform/ProcessTable.h"

#include <QVariantList>
#include <optional>

namespace zuno::agent {

class BSDProcessList {
public:
    // Every process that can be examined, in the table's order; nothing when the table
    // cannot be read or is empty.
    static std::optional<QVariantList>
    getProcessList(const platform::ProcessTable &table = platform::ProcessTable::system());
    // Whether an entry's "pid" is pid; entries without one are skipped.
    static bool processListContainsPid(const QVariantList &list, qint32 pid);
};

} // namespace zuno::agent
