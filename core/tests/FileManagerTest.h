#pragma once
// The file managers' test fixture: a temporary root with the temporary folder (TMPDIR)
// inside it, and recording fakes put in place of system tools on demand.

#include "testing/FakeSystemTool.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <memory>
#include <vector>

namespace zuno::core::tests {

class FileManagerTest : public zuno::testing::TempRootTest {
protected:
    FileManagerTest()
        : tmp(QDir::cleanPath(root.makePath(QStringLiteral("tmp/")))), m_oldTmp(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(tmp));
    }
    ~FileManagerTest() override
    {
        m_fakes.clear();
        if (m_oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_oldTmp);
    }

    // A recording fake in place of macTool until the test ends.
    const zuno::testing::FakeTool &fakeTool(const QString &macTool, const QByteArray &stdoutText = {},
                                            const QByteArray &stderrText = {}, int exitStatus = 0)
    {
        const QString folder = root.path() + QStringLiteral("/fakes/") + QString::number(m_fakes.size());
        m_fakes.push_back(std::make_unique<zuno::testing::FakeSystemTool>(folder, macTool, stdoutText,
                                                                          stderrText, exitStatus));
        return m_fakes.back()->fake();
    }

    // The entries left in the temporary folder.
    QStringList leftovers() const { return QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    QString path(const QString &relative) const { return root.path() + QLatin1Char('/') + relative; }

    const QString tmp;

private:
    QByteArray m_oldTmp;
    std::vector<std::unique_ptr<zuno::testing::FakeSystemTool>> m_fakes;
};

} // namespace zuno::core::tests
