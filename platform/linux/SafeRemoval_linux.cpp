/*
 * Removes programs and other items through open folder descriptors instead of full paths, so that
 * a name swapped for a link on the way is not followed. A program's removal first passes the
 * policy, then walks from "/" to the target's parent, confirms by device and inode that the target
 * is or holds the running program's file, and only then deletes. Plain item removal skips the
 * policy and identity checks but shares the recursive deletion. That recursion stays on one device
 * and does not enter mount points.
 */
#include "platform/SafeRemoval.h"

#include "platform/LowLevelIO.h"
#include "platform/UserDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// O_PATH needs no read permission on a folder, but such a descriptor cannot list its content. With
// O_NOFOLLOW and O_DIRECTORY together, a link fails to open.
constexpr int WalkFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct ItemFacts {
    dev_t device = 0;
    bool mountRoot = false; // a bind mount of the same file system keeps the device
};

bool factsOf(int fd, ItemFacts &facts)
{
    // The empty path with AT_EMPTY_PATH makes statx examine the descriptor itself, so no name is
    // looked up again.
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &st) != 0)
        return false;
    facts.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    // The mask tells whether the attribute is supported here at all. Where it is not, mountRoot
    // stays false and only the device comparison can reveal a mount.
    facts.mountRoot =
        (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    return true;
}

// Whether the open folder lies on device and is not the root of a mount.
bool isWithin(int fd, dev_t device)
{
    ItemFacts facts;
    return factsOf(fd, facts) && !facts.mountRoot && facts.device == device;
}

void removeEntry(int parent, const char *name, dev_t device);

// Removes what the open folder holds on device; never descends into another file system.
void emptyFolder(int folder, dev_t device)
{
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
    // stays open. A failed dup passes -1, for which fdopendir returns null.
    DIR *dir = ::fdopendir(::dup(folder));
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            removeEntry(::dirfd(dir), entry->d_name, device);
    }
    ::closedir(dir);
}

// Removes the entry name of the open folder parent; descends through folders opened without
// following links, so a link is only ever unlinked, never what it points to.
void removeEntry(int parent, const char *name, dev_t device)
{
    // Unlinking comes first because it handles everything but folders in one step. Linux answers
    // EISDIR for a folder and POSIX names EPERM; after any other error the entry is left alone.
    if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const UniqueDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // Tested on the opened folder before its content is touched. A mounted folder is therefore
    // left with all it holds.
    if (!folder.isOpen() || !isWithin(folder.get(), device))
        return;
    emptyFolder(folder.get(), device);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

// The path's components after "/"; empty when one is empty, "." or "..".
QList<QByteArray> plainComponents(const QString &path)
{
    // "/opt/app" splits into "", "opt" and "app", and the empty first piece proves the path
    // absolute. "/opt/app/" ends in an empty piece and is refused.
    QList<QByteArray> names = QFile::encodeName(path).split('/');
    if (names.size() < 2 || !names.first().isEmpty())
        return {};
    names.removeFirst();
    for (const QByteArray &name : names) {
        if (name.isEmpty() || name == "." || name == "..")
            return {};
    }
    return names;
}

// Opens each of names below from in turn, never following a link; the last one opened.
UniqueDescriptor walk(int from, const QList<QByteArray> &names)
{
    // With no names the result is a duplicate of from. When a step fails, the returned descriptor
    // is not open, which callers must check.
    UniqueDescriptor current(::dup(from));
    for (const QByteArray &name : names) {
        current = UniqueDescriptor(::openat(current.get(), name.constData(), WalkFlags));
        if (!current.isOpen())
            break;
    }
    return current;
}

// A file put at the same name since the program started has another inode and does not match.
bool isProgramFile(int folder, const QByteArray &name, const ProcessIdentity &identity)
{
    struct stat st {};
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           quint64(st.st_dev) == identity.device && quint64(st.st_ino) == identity.inode;
}

class PolicyRemoval : public SafeRemoval {
public:
    explicit PolicyRemoval(std::function<Policy()> policy) : m_policy(std::move(policy)) {}

    // Returns the reason for a refusal, or a null string when no check refused. The cheap checks
    // on strings come before any folder is opened.
    QString removeProgram(const QString &target, const ProcessEntry &program) const override
    {
        // Fetched once per call, so the refusal check and the home folder check judge by the same
        // policy.
        const Policy policy = m_policy();
        if (program.deleted)
            return QStringLiteral("the program's file was deleted");
        // Its file could not be looked at (another user's FUSE mount refuses root): nothing at the
        // path can be told to be that file.
        if (program.identity.device == 0 && program.identity.inode == 0)
            return QStringLiteral("the program's file cannot be examined");
        if (const QString reason = refusalReason(target, policy); !reason.isNull())
            return reason;
        // The added slash makes the match end at a component: target "/opt/app" covers
        // "/opt/app/bin/tool" but not "/opt/app2/tool".
        if (program.path != target && !program.path.startsWith(target + QLatin1Char('/')))
            return QStringLiteral("not the program's file or a folder holding it");
        const QList<QByteArray> names = plainComponents(program.path);
        if (names.isEmpty())
            return QStringLiteral("not a plain path");
        // The target is a leading part of the program's path, so its depth splits names. For
        // "/opt/app/bin/tool" and target "/opt/app" the depth is 2: the walk opens "opt", name is
        // "app", and "bin" and "tool" remain inside it.
        const qsizetype targetDepth = plainComponents(target).size();
        const UniqueDescriptor root(::open("/", WalkFlags));
        const UniqueDescriptor parent = walk(root.get(), names.mid(0, targetDepth - 1));
        if (!parent.isOpen())
            return QStringLiteral("a link or a missing folder on the way");
        const QByteArray &name = names.at(targetDepth - 1);
        if (targetDepth == names.size())
            return removeFile(parent.get(), name, program.identity);
        return removeFolder(parent.get(), name, names.mid(targetDepth), program.identity, policy);
    }

private:
    static QString removeFile(int parent, const QByteArray &name, const ProcessIdentity &identity)
    {
        if (!isProgramFile(parent, name, identity))
            return QStringLiteral("not the running program's file");
        ::unlinkat(parent, name.constData(), 0);
        return QString();
    }

    // The checks run on the opened folder and its parent, and all of them must pass before the
    // first entry is removed. inside leads from the folder to the program's file and is not empty.
    static QString removeFolder(int parent, const QByteArray &name, const QList<QByteArray> &inside,
                                const ProcessIdentity &identity, const Policy &policy)
    {
        const UniqueDescriptor folder(::openat(parent, name.constData(), WalkFlags));
        if (!folder.isOpen())
            return QStringLiteral("a link or not a folder");
        ItemFacts facts;
        ItemFacts parentFacts;
        if (!factsOf(folder.get(), facts) || !factsOf(parent, parentFacts) || facts.mountRoot ||
            facts.device != parentFacts.device)
            return QStringLiteral("a mount point");
        if (isOwnersHome(folder.get(), policy))
            return QStringLiteral("a user's home folder");
        // The last of inside is the file, so the walk stops at the folder holding it. With a
        // single name that is the folder itself.
        const UniqueDescriptor holder = walk(folder.get(), inside.mid(0, inside.size() - 1));
        if (!holder.isOpen() || !isProgramFile(holder.get(), inside.last(), identity))
            return QStringLiteral("not the folder of the running program's file");
        // The contents are reached from the folder that was checked, not by its name again.
        const UniqueDescriptor readable(::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // If the folder cannot be read, the removal after this still takes it away when it is
        // empty.
        if (readable.isOpen())
            emptyFolder(readable.get(), facts.device);
        ::unlinkat(parent, name.constData(), AT_REMOVEDIR);
        return QString();
    }

    // Looks up the home of the folder's owner and compares device and inode, not paths, so a home
    // reached through a link or under another spelling is recognised.
    static bool isOwnersHome(int folder, const Policy &policy)
    {
        struct stat st {};
        if (::fstat(folder, &st) != 0)
            return false;
        const QString home =
            policy.homeFolderForUid ? policy.homeFolderForUid(st.st_uid) : homeFolderForUid(st.st_uid);
        if (home.isEmpty())
            return false;
        struct stat homeSt {};
        return ::stat(QFile::encodeName(home).constData(), &homeSt) == 0 && homeSt.st_dev == st.st_dev &&
               homeSt.st_ino == st.st_ino;
    }

    std::function<Policy()> m_policy;
};

} // namespace

const SafeRemoval &SafeRemoval::system()
{
    // Holds the function, not its result, so the default policy is worked out anew for each
    // removal.
    static const PolicyRemoval removal(&SafeRemoval::defaultPolicy);
    return removal;
}

std::unique_ptr<SafeRemoval> SafeRemoval::withPolicy(const Policy &policy)
{
    return std::make_unique<PolicyRemoval>([policy] { return policy; });
}

// Links in the parent's path are followed, but a link at the last name is itself removed. The
// device is taken from the item, and a missing item is no error.
void SafeRemoval::removeItem(const QString &path)
{
    const QFileInfo info(path);
    const UniqueDescriptor parent(
        ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const QByteArray name = QFile::encodeName(info.fileName());
    struct stat st {};
    if (!parent.isOpen() || ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    removeEntry(parent.get(), name.constData(), st.st_dev);
}

} // namespace zuno::platform
