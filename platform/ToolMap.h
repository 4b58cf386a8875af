#pragma once
// Tool paths that the system runs ("/usr/bin/sw_vers") go through this map: to the Linux
// tool that does the same job, or to our own stand-in in the project's libexec folder.

#include <QString>

namespace zuno::platform {

// The executable to run for a macOS tool path; an unknown path is returned unchanged. The
// client tool's folder "/usr/local/zuno/bin" keeps its place below rootPrefix().
QString toolPath(const QString &macTool);

// Why macTool could not be started, naming it by macTool: "The program is not installed: PATH"
// when nothing is at the path it runs from (toolPath()), else "launch path not accessible: PATH"
// (a file that cannot be executed, or a start that failed).
QString toolNotStartedReason(const QString &macTool);

// The folder of the stand-in tools and helper programs: ZUNO_LIBEXEC_DIR when set (never
// taken by a set-uid or elevated process), else libexec/zuno beside the platform library's
// folder, lib/zuno, in the build tree and installed alike.
QString libexecDir();

// Points a tool at another executable for the rest of the process (tests use fake tools);
// an empty replacement removes the override.
void overrideTool(const QString &macTool, const QString &replacement);

} // namespace zuno::platform
