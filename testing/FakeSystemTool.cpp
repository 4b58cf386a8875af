/*
 * Points a macOS tool path at a script while the object lives; m_fake is built first, so the
 * script exists before the tool map names it.
 */
#include "testing/FakeSystemTool.h"

#include "platform/ToolMap.h"

#include <QFileInfo>

namespace zuno::testing {

FakeSystemTool::FakeSystemTool(const QString &folder, const QString &macTool, const QByteArray &stdoutText,
                               const QByteArray &stderrText, int exitStatus)
    : m_macTool(macTool), m_fake(folder, QFileInfo(macTool).fileName(), stdoutText, stderrText, exitStatus)
{
    platform::overrideTool(macTool, m_fake.path());
}

FakeSystemTool::~FakeSystemTool()
{
    platform::overrideTool(m_macTool, QString());
}

} // namespace zuno::testing
