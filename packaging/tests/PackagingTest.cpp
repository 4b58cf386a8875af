/*
 * Turns archive callbacks into plain event values, runs tools to their end and sets up the
 * packaging tests' fixture. The recording delegates build their events with the same short
 * functions that tests use for expected sequences, so both sides compare field by field. The
 * fixture points TMPDIR into its temporary root while a test runs and puts the old value back
 * afterwards. Its fake tools are removed before that.
 */
#include "packaging/tests/PackagingTest.h"

#include "core/ZUNOLocalTask.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"

#include <QDirIterator>

namespace zuno::packaging::tests {

namespace {

const char *kindName(ArchiveEvent::Kind kind)
{
    // There is no default case, so a compiler can warn when a new kind is left out; a value
    // outside the enum ends at the "?".
    switch (kind) {
    case ArchiveEvent::Started:
        return "started";
    case ArchiveEvent::Progress:
        return "progress";
    case ArchiveEvent::Completed:
        return "completed";
    case ArchiveEvent::Failed:
        return "failed";
    }
    return "?";
}

} // namespace

// GoogleTest finds this function through the event's namespace and uses it in failure messages. A
// null text is left out while an empty one prints as "", although the two compare equal.
void PrintTo(const ArchiveEvent &event, std::ostream *os)
{
    *os << "{" << static_cast<const void *>(event.archive) << " " << kindName(event.kind);
    if (event.kind == ArchiveEvent::Progress)
        *os << " " << event.percent;
    if (!event.text.isNull())
        *os << " \"" << event.text.toStdString() << "\"";
    *os << "}";
}

ArchiveEvent started(const ZUNOArchive &archive)
{
    // The event keeps the archive's address and compares by it, so two archives of the same file
    // stay distinct.
    return {&archive, ArchiveEvent::Started, 0, QString()};
}

ArchiveEvent progress(const ZUNOArchive &archive, float percent, const QString &text)
{
    return {&archive, ArchiveEvent::Progress, percent, text};
}

ArchiveEvent completed(const ZUNOArchive &archive)
{
    return {&archive, ArchiveEvent::Completed, 0, QString()};
}

ArchiveEvent failed(const ZUNOArchive &archive, const QString &errorText)
{
    return {&archive, ArchiveEvent::Failed, 0, errorText};
}

void RecordingDelegate::archiveStarted(ZUNOArchive &archive)
{
    events.push_back(started(archive));
}

void RecordingDelegate::archiveUpdatedProgress(ZUNOArchive &archive, float percent, const QString &activity)
{
    events.push_back(progress(archive, percent, activity));
}

void RecordingDelegate::archiveCompleted(ZUNOArchive &archive)
{
    events.push_back(completed(archive));
}

void RecordingDelegate::archiveFailed(ZUNOArchive &archive, const ZUNOError &error)
{
    // Without keepErrorText the event equals a plain failed(archive), so a test can compare a
    // sequence without fixing the error's wording.
    events.push_back(failed(archive, keepErrorText ? error.localizedDescription() : QString()));
}

std::vector<ArchiveEvent> RecordingDelegate::eventsOf(const ZUNOArchive &archive) const
{
    std::vector<ArchiveEvent> own;
    for (const ArchiveEvent &event : events) {
        if (event.archive == &archive)
            own.push_back(event);
    }
    return own;
}

void RequiredOnlyDelegate::archiveCompleted(ZUNOArchive &archive)
{
    events.push_back(completed(archive));
}

// The error is dropped altogether, so the recorded text is null for every failure.
void RequiredOnlyDelegate::archiveFailed(ZUNOArchive &archive, const ZUNOError &)
{
    events.push_back(failed(archive));
}

TaskRun runTask(const QString &tool, const QStringList &args)
{
    core::ZUNOLocalTask task(tool, args);
    TaskRun run;
    // The run must come first: the status and the collected output are read from the same task
    // once it has ended.
    run.output = task.runWithInputData(QByteArray());
    run.status = task.lastReturnCode();
    run.allOutput = task.outputText();
    return run;
}

// The old TMPDIR is read before the body replaces it. cleanPath drops the trailing slash, so tmp
// compares equal to a parent path as QFileInfo gives it.
PackagingTest::PackagingTest()
    : tmp(QDir::cleanPath(root.makePath(QStringLiteral("tmp/")))), m_oldTmp(qgetenv("TMPDIR"))
{
    qputenv("TMPDIR", QFile::encodeName(tmp));
}

PackagingTest::~PackagingTest()
{
    m_fakes.clear();
    // A null value means TMPDIR was not set, so it is removed again; one that was set but empty is
    // put back as empty.
    if (m_oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_oldTmp);
}

const zuno::testing::FakeTool &PackagingTest::fakeTool(const QString &macTool, const QByteArray &stdoutText,
                                                       const QByteArray &stderrText, int exitStatus)
{
    // The number is the count before the new fake is added, so the first gets fakes/0 and the next
    // fakes/1, and no two share a folder.
    const QString folder = root.path() + QStringLiteral("/fakes/") + QString::number(m_fakes.size());
    // Held by pointer, so references returned earlier stay valid when the vector grows.
    m_fakes.push_back(
        std::make_unique<zuno::testing::FakeSystemTool>(folder, macTool, stdoutText, stderrText, exitStatus));
    m_fakes.back()->fake().setReadsStdin(false);
    return m_fakes.back()->fake();
}

QByteArray PackagingTest::readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString PackagingTest::writeDiskImage(const QString &relative, qint64 bytes, bool mbr) const
{
    QByteArray sector(512, char(0xAA));
    sector.replace(0, 3, "\xEB\x52\x90");
    // 446 + 66 = 512: this clears the four 16-byte partition slots and the two signature bytes, so
    // without mbr the sector carries no signature.
    sector.replace(446, 66, QByteArray(66, '\0'));
    if (mbr) {
        const quint32 start = 2048;
        // 4194304 bytes are 8192 sectors, which leaves 6144 for the partition. With mbr the image
        // must be larger than 1048576 bytes, as the unsigned difference would wrap below that.
        const quint32 count = quint32(bytes / 512) - start;
        // The length is given because the bytes contain a zero, at which a plain string would end.
        QByteArray slot("\x80\x20\x21\x00\x07\xFE\xFF\xFF", 8);
        slot.append(reinterpret_cast<const char *>(&start), 4)
            .append(reinterpret_cast<const char *>(&count), 4);
        sector.replace(446, 16, slot);
        sector[510] = char(0x55);
        sector[511] = char(0xAA);
    }
    const QString file = root.writeFile(relative, sector);
    // Only the first sector is written; growing the file adds the rest as zeros.
    QFile(file).resize(bytes);
    return file;
}

QStringList PackagingTest::itemsBelow(const QString &folder)
{
    QStringList items;
    // System also brings in links whose target is missing, which would otherwise go unlisted.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        items << QDir(folder).relativeFilePath(it.next());
    items.sort();
    return items;
}

QStringList PackagingTest::attachedImages()
{
    const QVariant list = platform::readPropertyList(
        platform::mapPath(QStringLiteral("~/Library/Caches/hdiutil/attached.plist")));
    QStringList lines;
    // A value of another type converts to an empty map or list, so such a property list gives no
    // lines.
    for (const QVariant &entry : list.toMap().value(QStringLiteral("images")).toList()) {
        const QVariantMap image = entry.toMap();
        lines << QStringLiteral("disk%1 %2 %3")
                     .arg(image.value(QStringLiteral("number")).toString(),
                          image.value(QStringLiteral("image-path")).toString(),
                          image.value(QStringLiteral("mount-point")).toString());
    }
    return lines;
}

} // namespace zuno::packaging::tests
