/*
 * Runs test code in a forked child, under another identity where asked, and sets up copies of
 * built programs that such a user can run. The run functions all go through runChanged, differing
 * in how the child changes its identity and whether the wait is bounded. Memory the body changes
 * stays in the child; only its exit status comes back. ProgramsForOtherUsers fills its folder in
 * the constructor and stops at the first failure, so check failure() before using path() or the
 * environment.
 */
#include "testing/Unprivileged.h"

#include "platform/ToolRun.h"
#include "testing/Wait.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace zuno::testing {

namespace {

// Forks, lets drop() change the child's identity, runs body there; body's answer, or -1 when
// the child could not drop, threw, died, or (with a bound) had not ended within it and was
// killed.
int runChanged(const std::function<bool()> &drop, const std::function<int()> &body,
               std::optional<std::chrono::milliseconds> bound = std::nullopt)
{
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // 255 is reserved for a failed drop or an exception, so body should answer 0 to 254. Only
        // the low eight bits survive: 256 arrives as 0, and -1 becomes 255 and is reported as -1.
        // The child leaves through _exit, so it never returns into the test runner or runs the
        // parent's exit handlers and buffered output a second time.
        int answer = 255;
        try {
            if (drop())
                answer = body() & 0xff;
        } catch (...) {
        }
        ::_exit(answer);
    }
    int status = 0;
    pid_t reaped = -1;
    if (!bound) {
        // A signal can interrupt the wait; without the retry the child would stay unreaped and its
        // answer would be lost.
        while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
        }
    } else if (!waitUntil([&] { return (reaped = ::waitpid(child, &status, WNOHANG)) != 0; }, *bound)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        return -1;
    }
    if (reaped < 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

int runInChild(const std::function<int()> &body)
{
    return runChanged([] { return true; }, body);
}

int runInChildWithin(std::chrono::milliseconds bound, const std::function<int()> &body)
{
    return runChanged([] { return true; }, body, bound);
}

int runAsUser(unsigned uid, unsigned gid, const std::function<int()> &body)
{
    return runChanged(
        [uid, gid] {
            // The order matters: once the user ID is no longer root, the process may not change
            // its groups. Setting the saved IDs too leaves the child no way back to root.
            return ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                   ::setresuid(uid, uid, uid) == 0;
        },
        body);
}

int runUnprivileged(const std::function<int()> &body)
{
    return runAsUser(UnprivilegedId, UnprivilegedId, body);
}

int runElevatedFor(unsigned uid, const std::function<int()> &body)
{
    // Only the real user changes; the groups stay those of the parent.
    return runChanged([uid] { return ::setresuid(uid, 0, 0) == 0; }, body);
}

namespace {

const QString kBuild = QStringLiteral(ZUNO_BUILD_DIR);
const QString kBuildLibexec = QStringLiteral(ZUNO_BUILD_LIBEXEC_DIR);

// Where a program of the build goes in the copy: stand-ins and helpers beside the libraries
// as in the build, so that they find each other the same way.
QString placeInCopy(const QString &program)
{
    const QString name = QFileInfo(program).fileName();
    if (QFileInfo(program).path() == kBuildLibexec)
        return QStringLiteral("libexec/zuno/") + name;
    return QStringLiteral("bin/") + name;
}

// The build's own libraries that program loads, as the dynamic loader finds them.
QStringList buildLibrariesOf(const QString &program, QString *failure)
{
    const platform::ToolRun run = platform::runToCompletion(QStringLiteral("/usr/bin/ldd"), {program});
    if (!run.started || run.status != 0) {
        *failure = QStringLiteral("ldd could not read ") + program;
        return {};
    }
    // Takes the path from an ldd line such as "libx.so => /build/lib/libx.so (0x...)". Lines
    // without one capture nothing, and the empty path fails the prefix test below.
    static const QRegularExpression resolved(QStringLiteral("=> (/\\S+)"));
    QStringList libraries;
    for (const QString &line : QString::fromLocal8Bit(run.standardOutput).split(QLatin1Char('\n'))) {
        const QString path = resolved.match(line).captured(1);
        // The added slash keeps a sibling folder out: with a build at /a/build, /a/build2/libx.so
        // does not match.
        if (path.startsWith(kBuild + QLatin1Char('/')))
            libraries << path;
    }
    return libraries;
}

} // namespace

ProgramsForOtherUsers::ProgramsForOtherUsers(const QStringList &programs)
{
    if (!m_folder.failure().isEmpty()) {
        m_failure = m_folder.failure();
        return;
    }
    for (const QString &program : programs) {
        if (m_folder.placeProgram(program, placeInCopy(program)).isEmpty()) {
            m_failure = QStringLiteral("cannot copy ") + program;
            return;
        }
        for (const QString &library : buildLibrariesOf(program, &m_failure)) {
            const QString name = QStringLiteral("lib/zuno/") + QFileInfo(library).fileName();
            // Programs often share libraries, so one already placed is skipped. Libraries are told
            // apart by file name alone, as they all land in one folder.
            if (!QFileInfo::exists(m_folder.path() + QLatin1Char('/') + name) &&
                m_folder.placeProgram(library, name).isEmpty()) {
                m_failure = QStringLiteral("cannot copy ") + library;
                return;
            }
        }
        // When ldd fails, the library list is empty and the loop above does nothing, so its
        // failure is noticed here.
        if (!m_failure.isEmpty())
            return;
    }
}

ProgramsForOtherUsers::~ProgramsForOtherUsers() = default;

QString ProgramsForOtherUsers::path(const QString &program) const
{
    return m_folder.path() + QLatin1Char('/') + placeInCopy(program);
}

QStringList ProgramsForOtherUsers::environment() const
{
    return {QStringLiteral("LD_LIBRARY_PATH=") + m_folder.path() + QStringLiteral("/lib/zuno"),
            QStringLiteral("ZUNO_LIBEXEC_DIR=") + m_folder.path() + QStringLiteral("/libexec/zuno")};
}

void ProgramsForOtherUsers::setEnvironment() const
{
    // The dynamic loader reads LD_LIBRARY_PATH when a program starts, so this affects programs
    // started afterwards, not the libraries this process has already loaded.
    for (const QString &entry : environment()) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        qputenv(entry.left(equals).toLocal8Bit().constData(), QFile::encodeName(entry.mid(equals + 1)));
    }
}

} // namespace zuno::testing
