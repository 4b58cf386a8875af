#pragma once
// Runs one of the system's command-line tools and takes its standard output.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace zuno::support {

// Runs the tool (its macOS path, through the tool map) with an argument vector, never
// through a shell, standard input closed and standard error dropped, and waits for it to
// end. Its whole standard output, whatever its exit status; nothing when it did not start.
std::optional<QByteArray> runSystemTool(const QString &macTool, const QStringList &arguments);

} // namespace zuno::support
