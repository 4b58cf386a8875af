#include "platform/AccountPasswords.h"
#include "platform/PathMap.h"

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

} // namespace zuno::platform::AccountPasswords
