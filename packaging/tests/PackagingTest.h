#pragma once
// The packaging tests' fixture: a temporary root with the temporary folder (TMPDIR) inside
// it, root rights through the fake privilege backend (privileged tools run for real as the
// test's user), fakes in place of system tools on demand, and a delegate that records every
// callback of every archive as (archive, kind, percent, text) to compare whole sequences.

#include "packaging/ZUNOArchive.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/FakeSystemTool.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <memory>
#include <ostream>
#include <vector>

namespace zuno::packaging::tests {

struct ArchiveEvent {
    enum Kind { Started, Progress, Completed, Failed };
    const ZUNOArchive *archive = nullptr;
    Kind kind = Progress;
    float percent = 0;
    QString text; // the activity, or the error's description for Failed

    bool operator==(const ArchiveEvent &other) const
    {
        return archive == other.archive && kind == other.kind && percent == other.percent &&
               text == other.text;
    }
};

void PrintTo(const ArchiveEvent &event, std::ostream *os);

// Short forms for expected sequences.
ArchiveEvent started(const ZUNOArchive &archive);
ArchiveEvent progress(const ZUNOArchive &archive, float percent, const QString &text);
ArchiveEvent completed(const ZUNOArchive &archive);
ArchiveEvent failed(const ZUNOArchive &archive, const QString &errorText = QString());

// Records every callback; the error text of a failure only when keepErrorText is set.
class RecordingDelegate : public ZUNOArchiveProgress {
public:
    void archiveStarted(ZUNOArchive &archive) override;
    void archiveUpdatedProgress(ZUNOArchive &archive, float percent, const QString &activity) override;
    void archiveCompleted(ZUNOArchive &archive) override;
    void archiveFailed(ZUNOArchive &archive, const ZUNOError &error) override;

    // The events of one archive alone.
    std::vector<ArchiveEvent> eventsOf(const ZUNOArchive &archive) const;

    std::vector<ArchiveEvent> events;
    bool keepErrorText = false;
};

// Implements only what every delegate must.
class RequiredOnlyDelegate : public ZUNOArchiveProgress {
public:
    void archiveCompleted(ZUNOArchive &archive) override;
    void archiveFailed(ZUNOArchive &archive, const ZUNOError &error) override;

    std::vector<ArchiveEvent> events;
};

// A tool run to its end without input: its trimmed output, its exit status and everything
// both streams said.
struct TaskRun {
    QString output;
    qint64 status = -1;
    QString allOutput;
};
TaskRun runTask(const QString &tool, const QStringList &args);

// Why a test that builds a package skips without root: the builds give the package's files to
// root, which only root can do for real (the fake backend runs the tools as the test's user).
inline constexpr const char *BuildsNeedRoot = "a package build gives its files to root";

class PackagingTest : public zuno::testing::TempRootTest {
protected:
    PackagingTest();
    ~PackagingTest() override;

    // A recording fake in place of macTool until the test ends; it never reads its input.
    const zuno::testing::FakeTool &fakeTool(const QString &macTool, const QByteArray &stdoutText = {},
                                            const QByteArray &stderrText = {}, int exitStatus = 0);
    // root.path() + "/" + relative, with the parent folders made.
    QString path(const QString &relative) const { return root.makePath(relative); }
    static QByteArray readAll(const QString &path);
    // The items below folder, relative, sorted; links listed, not entered.
    static QStringList itemsBelow(const QString &folder);
    // A sparse disk image file of bytes whose sector 0 holds boot code bytes (0xEB, 0x52,
    // 0x90, then 0xAA...) and, with mbr, the signature and one bootable partition of type
    // 0x07 from sector 2048 to the end.
    QString writeDiskImage(const QString &relative, qint64 bytes, bool mbr = true) const;
    // The images hdiutil has attached, as "diskN <image> <mount point>" lines.
    static QStringList attachedImages();

    const QString tmp;
    zuno::testing::FakePrivilegeBackend backend;

private:
    QByteArray m_oldTmp;
    std::vector<std::unique_ptr<zuno::testing::FakeSystemTool>> m_fakes;
};

} // namespace zuno::packaging::tests
