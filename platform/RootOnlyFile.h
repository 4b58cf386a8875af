#pragma once
// Small files that hold a secret of root's own, such as a per-machine key: made once and
// whole, readable by root alone, and read back only after checking that nobody else could
// have made, replaced or read them.

#include "platform/SecretBytes.h"

#include <QString>

namespace zuno::platform {

enum class RootOnlyFileState { Read, Missing, Refused };

// Reads the file at path, never through a link: a regular file owned by root with no group
// or other permission bits and at most maxSize bytes. Missing when nothing is at path;
// Refused, with the reason in *why (which never holds the content), for anything else.
RootOnlyFileState readRootOnlyFile(const QString &path, qsizetype maxSize, SecretBytes *content,
                                   QString *why = nullptr);

// Makes the file at path with content, owned by root with mode 0600. It appears whole or not
// at all, and never over an item that is there: *existed then tells that another process
// made it first. Its folder is made (mode 0755) when missing and must belong to root with
// write access for nobody else. false with the reason otherwise, also in a process that is
// not root.
bool createRootOnlyFile(const QString &path, const SecretBytes &content, bool *existed,
                        QString *why = nullptr);

} // namespace zuno::platform
