#include "platform/AccountPasswords.h"
#include "platform/PathMap.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"

#include <QFile>
#include <crypt.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <shadow.h>
#include <unistd.h>

namespace zuno::platform::AccountPasswords {
namespace {

// The account's stored hash; empty when there is none to check against.
QByteArray storedHash(const QByteArray &userName)
{
    const std::unique_ptr<FILE, int (*)(FILE *)> file(
        std::fopen(QFile::encodeName(mapPath(QStringLiteral("/private/etc/shadow"))).constData(), "re"),
        &std::fclose);
    if (!file)
        return {};
    while (const spwd *entry = fgetspent(file.get())) {
        if (userName == entry->sp_namp)
            return QByteArray(entry->sp_pwdp);
    }
    return {};
}

// Compares without stopping at the first difference, so the time says nothing of the hash.
bool sameBytes(const char *left, const QByteArray &right)
{
    const size_t length = std::strlen(left);
    if (length != static_cast<size_t>(right.size()))
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < length; ++i)
        difference |= static_cast<unsigned char>(left[i] ^ right[static_cast<qsizetype>(i)]);
    return difference == 0;
}

// The tool's arguments: below a test root it works on that root's account files.
QStringList chpasswdArguments()
{
    const QString root = rootPrefix();
    if (root.isEmpty())
        return {};
    return {QStringLiteral("-R"), root, QStringLiteral("-c"), QStringLiteral("SHA512")};
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

Verdict checkPassword(const QString &userName, const QString &password)
{
    const QByteArray hash = storedHash(userName.toLocal8Bit());
    // "*" and "!" mark locked accounts: nothing hashes to them.
    if (hash.isEmpty() || hash.startsWith('*') || hash.startsWith('!'))
        return Verdict::Unavailable;
    auto data = std::make_unique<crypt_data>();
    QByteArray clear = password.toUtf8();
    const char *computed = crypt_r(clear.constData(), hash.constData(), data.get());
    clear.fill('\0');
    if (!computed || computed[0] == '*')
        return Verdict::Unavailable;
    const bool matches = sameBytes(computed, hash);
    explicit_bzero(data.get(), sizeof(crypt_data));
    return matches ? Verdict::Matches : Verdict::Mismatch;
}

bool canChangePasswords()
{
    return ::geteuid() == 0;
}

bool changePassword(const QString &userName, const QString &newPassword, QString *failure)
{
    // The tool reads one account per line: such a value would change another account.
    if (userName.contains(QLatin1Char(':')) || holdsLineBreak(userName) || holdsLineBreak(newPassword)) {
        if (failure)
            *failure = QStringLiteral("a name or password that chpasswd would read as more than one account");
        return false;
    }
    // The password goes on standard input, never on a command line that others may read; the
    // tool writes the account files, so nothing of a caller's environment reaches it.
    ChildProcess::Options options;
    options.cleanEnvironment = true;
    const ToolRun run = runToCompletion(toolPath(QStringLiteral("/usr/sbin/chpasswd")), chpasswdArguments(),
                                        options, (userName + QLatin1Char(':') + newPassword).toUtf8() + '\n');
    if (run.started && run.status == 0 && !run.endedBySignal)
        return true;
    if (failure)
        *failure =
            QStringLiteral("chpasswd ended with status %1: %2").arg(run.status).arg(toolRunOutput(run));
    return false;
}

} // namespace zuno::platform::AccountPasswords
