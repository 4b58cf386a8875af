/*
 * Answers the secret from its root-only file and makes that file when a root process finds none.
 * New content goes from random bytes to hex text in newFileContent and is written whole by
 * createRootOnlyFile; the caller gets the 64 characters without the line feed. Failures of a root
 * process end in refused, which traces the reason and answers empty, while another process gets
 * its empty answer before the file is touched.
 */
#include "agent/ZUNOSecurity/ZUNOSecurityKeychainSecret.h"

#include "platform/CurrentProcess.h"
#include "platform/PathMap.h"
#include "platform/RandomBytes.h"
#include "platform/RootOnlyFile.h"
#include "platform/Trace.h"

namespace zuno::agent {

namespace {

constexpr int kSecretBytes = 32;
constexpr qsizetype kSecretCharacters = 2 * kSecretBytes;

bool isLowerHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Exactly the secret's characters and one line feed.
bool wellFormed(const platform::SecretBytes &content)
{
    // The size is compared first, so that index 64 of the 65 bytes exists when the line feed is
    // looked at.
    if (content.size() != kSecretCharacters + 1 || content.data()[kSecretCharacters] != '\n')
        return false;
    for (qsizetype i = 0; i < kSecretCharacters; ++i) {
        if (!isLowerHex(content.data()[i]))
            return false;
    }
    return true;
}

platform::SecretBytes newFileContent()
{
    QByteArray random = platform::secureRandomBytes(kSecretBytes);
    // A short answer from the random source gives empty content, which secret() refuses, so a
    // weaker secret is never written.
    if (random.size() != kSecretBytes)
        return {};
    QByteArray text = random.toHex();
    text.append('\n');
    platform::SecretBytes content(text);
    // The raw bytes and their hex text each reveal the secret, so both buffers are wiped before
    // they are freed.
    platform::wipeBytes(random.data(), size_t(random.size()));
    platform::wipeBytes(text.data(), size_t(text.size()));
    return content;
}

platform::SecretBytes refused(const QString &why)
{
    ZUNO_TRACE_ERROR(QStringLiteral("The keychain secret is not used: %1").arg(why));
    return {};
}

} // namespace

QString ZUNOSecurityKeychainSecret::path()
{
    return platform::mapPath(QStringLiteral("/Library/Application Support/ZUNO/keychain.secret"));
}

platform::SecretBytes ZUNOSecurityKeychainSecret::secret()
{
    if (platform::effectiveUserId() != 0)
        return {};
    const QString file = path();
    platform::SecretBytes content;
    QString why;
    platform::RootOnlyFileState state =
        platform::readRootOnlyFile(file, kSecretCharacters + 1, &content, &why);
    if (state == platform::RootOnlyFileState::Missing) {
        const platform::SecretBytes made = newFileContent();
        bool existed = false;
        if (made.isEmpty())
            return refused(QStringLiteral("no random bytes for %1").arg(file));
        if (platform::createRootOnlyFile(file, made, &existed, &why))
            return platform::SecretBytes(QByteArrayView(made.data(), kSecretCharacters));
        // existed tells a lost race from a failed write; only the race leads to a second read.
        if (!existed)
            return refused(why);
        // Another process made it first: its secret is the one.
        state = platform::readRootOnlyFile(file, kSecretCharacters + 1, &content, &why);
    }
    // A file found after a lost race passes the same two checks as one found at once.
    if (state != platform::RootOnlyFileState::Read)
        return refused(why);
    if (!wellFormed(content))
        return refused(
            QStringLiteral("%1 does not hold a secret of %2 characters").arg(file).arg(kSecretCharacters));
    return platform::SecretBytes(QByteArrayView(content.data(), kSecretCharacters));
}

} // namespace zuno::agent
