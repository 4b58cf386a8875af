#include "platform/Workspace.h"
#include "platform/Injectable.h"

namespace zuno::platform {

// In the Linux file: the system's workspace, made on first use and kept for the process.
Workspace &systemWorkspace();

Workspace &Workspace::shared()
{
    return InjectableSlot<Workspace>::instanceOr(systemWorkspace);
}

void Workspace::install(Workspace *workspace)
{
    InjectableSlot<Workspace>::install(workspace);
}

} // namespace zuno::platform
