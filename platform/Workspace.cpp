#include "platform/Workspace.h"

#include <atomic>

namespace zuno::platform {

// In the Linux file: the system's workspace, made on first use and kept for the process.
Workspace &systemWorkspace();

namespace {
std::atomic<Workspace *> installedWorkspace{nullptr};
} // namespace

Workspace &Workspace::shared()
{
    Workspace *installed = installedWorkspace.load();
    return installed ? *installed : systemWorkspace();
}

void Workspace::install(Workspace *workspace)
{
    installedWorkspace.store(workspace);
}

} // namespace zuno::platform
