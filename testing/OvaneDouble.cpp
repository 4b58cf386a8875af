/*
 * Puts the double's program into a folder, reads the record that appears beside it once it starts,
 * and ends the process by the pid in that record. The record file is the sole link to the process:
 * its presence means started, and end() removes it.
 */
#include "testing/OvaneDouble.h"

#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <sys/stat.h>

namespace zuno::testing {

namespace {

QString ovaneRecordPath(const QString &folder)
{
    return folder + QStringLiteral("/Ovane.record");
}

std::optional<OvaneRecord> parseOvaneRecord(const QByteArray &text)
{
    if (text.isEmpty())
        return std::nullopt;
    OvaneRecord record;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // Takes everything after the first equals sign, so a value may contain more of them:
        // "A=b=c" gives "b=c".
        const QString value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("uid"))
            record.uid = value.toUInt();
        else if (key == QLatin1String("pid"))
            record.pid = value.toLongLong();
        else if (key == QLatin1String("ppid"))
            record.parentPid = value.toLongLong();
        else if (key == QLatin1String("pgid"))
            record.processGroup = value.toLongLong();
        else if (key == QLatin1String("stdin"))
            record.standardInput = value;
        else if (key == QLatin1String("argument"))
            record.arguments << value;
        else
            record.environment.insert(key, value);
    }
    return record;
}

} // namespace

OvaneDouble::OvaneDouble(const QString &folder, bool forAnyUser)
{
    if (forAnyUser) {
        // Sticky: another user may write the record there, but not put another double in place.
        m_forOthers = std::make_unique<FolderForOtherUsers>(01777);
        m_folder = m_forOthers->path();
        m_forOthers->placeProgram(QStringLiteral(ZUNO_OVANE_DOUBLE), QStringLiteral("Ovane"));
        return;
    }
    m_folder = QDir::cleanPath(folder);
    QDir().mkpath(m_folder);
    // QFile::copy does not overwrite, so an older double has to go first.
    QFile::remove(path());
    QFile::copy(QStringLiteral(ZUNO_OVANE_DOUBLE), path());
    ::chmod(QFile::encodeName(path()).constData(), 0755);
}

OvaneDouble::~OvaneDouble()
{
    end();
}

std::optional<OvaneRecord> OvaneDouble::waitForRecord(std::chrono::milliseconds timeout) const
{
    waitUntil([this] { return hasStarted(); }, timeout);
    return parseOvaneRecord(readFile(ovaneRecordPath(m_folder)));
}

bool OvaneDouble::hasStarted() const
{
    return QFileInfo::exists(ovaneRecordPath(m_folder));
}

void OvaneDouble::end()
{
    const auto record = parseOvaneRecord(readFile(ovaneRecordPath(m_folder)));
    // kill with pid 0 would signal the test's own process group, so a record without a pid sends
    // nothing.
    if (record && record->pid > 0)
        ::kill(pid_t(record->pid), SIGTERM);
    // Without this, hasStarted() would report the ended run and a wait for the next start would
    // return at once.
    QFile::remove(ovaneRecordPath(m_folder));
}

} // namespace zuno::testing
