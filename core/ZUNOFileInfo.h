#pragma once
// One file-system item by path: its attributes read and written as a whole, the size and
// count of a folder's contents, how full its volume is, and for scripts the interpreter
// named by the first line with a syntax check that never runs the script.

#include "core/ZUNOFileAttributes.h"
#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::core {

class ZUNOFileInfo {
public:
    // What the size of a folder is when its contents cannot be listed.
    static constexpr quint64 ContentSizeUnknown = ~quint64(0);

    ZUNOFileInfo() : ZUNOFileInfo(QString()) {}
    // Reads the item's attributes; when that fails the attributes stay empty (with an error
    // trace) and the object is still usable.
    explicit ZUNOFileInfo(const QString &filePath);

    // Replaces the attributes with the item's own (a final symbolic link is not followed).
    bool readFilePermissions(ZUNOError *error = nullptr);
    // Applies the whole attribute dictionary to the item, then reads it back.
    bool writeFilePermissions(ZUNOError *error = nullptr);

    // Bytes used on the volume that holds the item; 0 when it cannot be told.
    quint64 volumeContentSize() const;
    // Files on that volume (inodes in use); 0 when it cannot be told.
    quint64 volumeFileCount() const;

    quint64 calculateContentSize() const;
    // For a regular file its size and 1; for a folder the summed sizes of the regular files
    // below it and the number of paths below it (files and folders), without entering
    // linked folders. A folder that cannot be listed gives ContentSizeUnknown and 0.
    void calculateContentSizeAndFileQty(quint64 *size, quint32 *count) const;

    // The interpreter of a script from its "#!" line ("/usr/bin/env sh" gives "/bin/sh",
    // "/usr/bin/env name" the bare name); null for a folder, an unreadable file or a file
    // without such a line.
    QString scriptShell() const;
    // Checks the script's syntax without running it. Only shells, which have a mode that reads
    // without executing, are asked ("<shell> -n", from its fixed path, no input, bounded in
    // time): their message makes the check fail and becomes lastScriptValidationError. A
    // script of any other interpreter, or a shell that is not installed, passes with the
    // note "<interpreter> does not exist." there, as its syntax could not be checked.
    bool validateScriptSyntax();

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &path) { m_filePath = path; }
    const ZUNOFileAttributes &attributes() const { return m_attributes; }
    ZUNOFileAttributes &attributes() { return m_attributes; }
    void setAttributes(const ZUNOFileAttributes &attributes) { m_attributes = attributes; }
    QString lastScriptValidationError() const { return m_lastScriptValidationError; }
    QString lastScriptShell() const { return m_lastScriptShell; }
    void setLastScriptShell(const QString &shell) { m_lastScriptShell = shell; }

    // How long a syntax check may take before the shell is stopped and the check passes.
    static constexpr qint64 SyntaxCheckTimeoutMs = 10000;

private:
    QString m_filePath;
    ZUNOFileAttributes m_attributes;
    QString m_lastScriptValidationError;
    QString m_lastScriptShell;
};

} // namespace zuno::core
