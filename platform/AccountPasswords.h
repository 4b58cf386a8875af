#pragma once
// Checks a password against an account's local shadow entry ("/private/etc/shadow" through
// the path map, so a test root holds its own). Reading the shadow file needs root.

#include <QString>

namespace zuno::platform::AccountPasswords {

enum class Verdict {
    Matches,
    Mismatch,
    // The shadow file cannot be read or has no usable entry for the account.
    Unavailable,
};

Verdict checkPassword(const QString &userName, const QString &password);

// Whether this process may change local passwords: only root can write the shadow file.
bool canChangePasswords();

} // namespace zuno::platform::AccountPasswords
