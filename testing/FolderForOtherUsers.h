#pragma once
// A folder of one's own that every user can reach, for what a test or a benchmark lets another
// user run (or write in): a fresh folder below /tmp, which every user may pass, removed with all
// it holds when the object goes. The way to it opens no folder above the caller's own: opening
// those instead would leave a build's parents open to everyone after the run (root's home
// folder, for a build below it), and two processes that open and close one folder at once undo
// each other.
//
//   FolderForOtherUsers folder;                       // /tmp/zuno-others.XXXXXX, mode 0755
//   const QString copy = folder.placeProgram(program, QStringLiteral("bin/tool"));
//   // ... run copy as another user; the folder goes at the end of the scope.

#include <QString>

namespace zuno::testing {

class FolderForOtherUsers {
public:
    // mode: the folder's own; 0755 lets others read and run what lies in it, 01777 also lets
    // them write there (a program that writes beside itself) but not remove what is ours.
    explicit FolderForOtherUsers(unsigned mode = 0755);
    ~FolderForOtherUsers();
    FolderForOtherUsers(const FolderForOtherUsers &) = delete;
    FolderForOtherUsers &operator=(const FolderForOtherUsers &) = delete;

    // Empty when the folder is there, else why not (a test skips or fails with it).
    QString failure() const { return m_failure; }
    QString path() const { return m_path; }
    // program at name, a path below the folder (its folders made, mode 0755), that every user
    // may read and run (mode 0755): a hard link where both lie on one file system, else a copy.
    // Its full path; empty when it could not be placed.
    QString placeProgram(const QString &program, const QString &name) const;

private:
    QString m_path;
    QString m_failure;
};

} // namespace zuno::testing
