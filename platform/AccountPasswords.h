#pragma once
// Checks and changes the passwords of local accounts: the account's shadow entry
// ("/private/etc/shadow" through the path map, so a test root holds its own). Reading and
// writing the shadow file needs root.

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

// Sets the account's password, hashed as the system hashes new ones (SHA-512 below a test
// root), through the system's tool ("/usr/sbin/chpasswd" through the tool map), which takes
// one "name:password" line: a name holding ":" or a line break, or a password holding a line
// break, is refused without running it (callers say why in their own words first). false with why in *failure
// when the tool could not be run or failed: "chpasswd ended with status <status>: <what it printed>" (-1 when
// it did not start).
bool changePassword(const QString &userName, const QString &newPassword, QString *failure = nullptr);

} // namespace zuno::platform::AccountPasswords
