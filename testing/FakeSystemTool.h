#pragma once
// A fake tool (FakeTool) standing in for a system tool, named by its macOS path, while it
// lives: the tool map points the path at the fake and forgets it afterwards.

#include "testing/FakeTool.h"

namespace zuno::testing {

class FakeSystemTool {
public:
    // The fake is written into folder under the tool's own file name.
    FakeSystemTool(const QString &folder, const QString &macTool, const QByteArray &stdoutText = {},
                   const QByteArray &stderrText = {}, int exitStatus = 0);
    ~FakeSystemTool();
    FakeSystemTool(const FakeSystemTool &) = delete;
    FakeSystemTool &operator=(const FakeSystemTool &) = delete;

    const FakeTool &fake() const { return m_fake; }

private:
    QString m_macTool;
    FakeTool m_fake;
};

} // namespace zuno::testing
