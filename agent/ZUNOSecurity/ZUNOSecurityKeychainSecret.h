#pragma once
// The keychain library's password: a secret of this machine that only root can read, in the
// mapped "/Library/Application Support/ZUNO/keychain.secret" (64 lower-case hexadecimal
// characters of 32 random bytes and a line feed; owner 0, mode 0600). A root process makes it
// at its first need; it stays the same across versions, so that the keychains made with it
// keep opening. A file that is not exactly that (another owner or mode, a link, other
// content) is refused with one trace line and counts as absent. The secret never reaches a
// log, an error, an argument list or the environment.

#include "platform/SecretBytes.h"

#include <QString>

namespace zuno::agent {

class ZUNOSecurityKeychainSecret {
public:
    // The file's place.
    static QString path();
    // The secret (its 64 characters) for a root process, made when there is none yet; empty
    // for any other process and for a refused file.
    static platform::SecretBytes secret();
};

} // namespace zuno::agent
