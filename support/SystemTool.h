#pragma once
// Runs one of the system's command-line tools and takes its standard output.

#include <QString>
#include <QStringList>

namespace zuno::support {

// Runs the tool (its macOS path, through the tool map) as a core task with an argument
// vector, never through a shell, standard input closed and standard error dropped. Its
// whole standard output, whatever its exit status; a null string when it did not start.
QString runSystemTool(const QString &macTool, const QStringList &arguments);

} // namespace zuno::support
