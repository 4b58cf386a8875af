// A file system whose writes succeed and whose write-back fails, for the tests of writers that
// must notice it: it serves FOLDER's files at MOUNT-POINT, and a file written through a
// descriptor answers the close (flush) or fsync of that descriptor with the error given, as NFS
// answers once the server's disk filled after the writes were taken. Like a lost write-back, the
// error is told once and what was written since the file was last whole is gone: the file falls
// back to the length it had then.
//   zuno-failing-fs [--close-error NAME] [--sync-error NAME] [--swap-on-failure] [--write-nothing]
//                   [--everyone] FOLDER MOUNT-POINT
// NAME is an errno name (ENOSPC, EIO). --swap-on-failure, as it tells a close's or an fsync's
// error, first moves the file aside (to "<name>.moved") and puts another file at its name,
// holding "another's": an item put at the name while the writer cleans up after the failure.
// --write-nothing answers every write with 0 bytes taken and no error (and serves files
// without the page cache, so that the writer sees that answer). --everyone opens the mount to
// every user, the kernel checking modes, with FOLDER open to all and what a user makes owned by
// that user. It serves in the foreground, one request at a time, until the mount goes. Ends with
// 2 on a wrong command line, 1 when it cannot mount.

#define FUSE_USE_VERSION 35

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

int s_folder = -1;
int s_closeError = 0;
int s_syncError = 0;
bool s_swapOnFailure = false;
bool s_writeNothing = false;
bool s_everyone = false;

// An open descriptor's state: the length its file had when it was last whole, and whether it
// was written since.
struct Handle {
    off_t wholeLength = 0;
    bool written = false;
};
std::map<int, Handle> s_handles;

// FOLDER's path of the served path ("/a/b" is "a/b", "/" is ".").
std::string inFolder(const char *path)
{
    return path[1] ? std::string(path + 1) : std::string(".");
}

int failure()
{
    return -errno;
}

// Gives what a user made through the mount to that user; 0, or the failure.
int madeByCaller(const char *path)
{
    if (!s_everyone)
        return 0;
    const fuse_context *caller = fuse_get_context();
    return ::fchownat(s_folder, inFolder(path).c_str(), caller->uid, caller->gid, AT_SYMLINK_NOFOLLOW) == 0
               ? 0
               : failure();
}

int errorNumber(const char *name)
{
    for (int code = 1; code < 200; ++code) {
        const char *known = ::strerrorname_np(code);
        if (known && std::strcmp(known, name) == 0)
            return code;
    }
    return 0;
}

off_t lengthOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_size : 0;
}

// Moves the file at path aside and puts another file at its name.
void swapFile(const char *path)
{
    const std::string name = inFolder(path);
    if (::renameat(s_folder, name.c_str(), s_folder, (name + ".moved").c_str()) != 0)
        return;
    const int other = ::openat(s_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (other < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(other, "another's", 9);
    ::close(other);
}

// The write-back of what fd (the file at path) wrote since it was last whole: error (0 for
// none) is told once, and what it concerned is gone.
int writeBack(const char *path, int fd, int error)
{
    Handle &handle = s_handles[fd];
    const bool lost = handle.written && error != 0;
    handle.written = false;
    if (!lost) {
        handle.wholeLength = lengthOf(fd);
        return 0;
    }
    if (::ftruncate(fd, handle.wholeLength) != 0)
        return failure();
    // A file without a name (the kernel's hidden name for one removed while open) stays as is.
    if (s_swapOnFailure && path)
        swapFile(path);
    return -error;
}

// The operations served, each on FOLDER's own file.
namespace served {

void *init(fuse_conn_info *, fuse_config *config)
{
    // Every question reaches the files: a length that fell back shows at once, and a name
    // removed while open goes at once.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->hard_remove = 1;
    config->use_ino = 1;
    return nullptr;
}

int getattr(const char *path, struct stat *st, fuse_file_info *file)
{
    const int result = file ? ::fstat(int(file->fh), st)
                            : ::fstatat(s_folder, inFolder(path).c_str(), st, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? 0 : failure();
}

int readlink(const char *path, char *buffer, size_t size)
{
    const ssize_t n = ::readlinkat(s_folder, inFolder(path).c_str(), buffer, size - 1);
    if (n < 0)
        return failure();
    buffer[n] = '\0';
    return 0;
}

int readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t, fuse_file_info *, fuse_readdir_flags)
{
    const int fd = ::openat(s_folder, inFolder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        const int result = failure();
        if (fd >= 0)
            ::close(fd);
        return result;
    }
    while (const dirent *entry = ::readdir(dir))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(dir);
    return 0;
}

int mkdir(const char *path, mode_t mode)
{
    return ::mkdirat(s_folder, inFolder(path).c_str(), mode) == 0 ? madeByCaller(path) : failure();
}

int unlink(const char *path)
{
    return ::unlinkat(s_folder, inFolder(path).c_str(), 0) == 0 ? 0 : failure();
}

int rmdir(const char *path)
{
    return ::unlinkat(s_folder, inFolder(path).c_str(), AT_REMOVEDIR) == 0 ? 0 : failure();
}

int symlink(const char *target, const char *path)
{
    return ::symlinkat(target, s_folder, inFolder(path).c_str()) == 0 ? 0 : failure();
}

int rename(const char *from, const char *to, unsigned int flags)
{
    return ::renameat2(s_folder, inFolder(from).c_str(), s_folder, inFolder(to).c_str(), flags) == 0
               ? 0
               : failure();
}

int link(const char *from, const char *to)
{
    return ::linkat(s_folder, inFolder(from).c_str(), s_folder, inFolder(to).c_str(), 0) == 0 ? 0 : failure();
}

int chmod(const char *path, mode_t mode, fuse_file_info *file)
{
    const int result =
        file ? ::fchmod(int(file->fh), mode) : ::fchmodat(s_folder, inFolder(path).c_str(), mode, 0);
    return result == 0 ? 0 : failure();
}

int chown(const char *path, uid_t owner, gid_t group, fuse_file_info *file)
{
    const int result = file ? ::fchown(int(file->fh), owner, group)
                            : ::fchownat(s_folder, inFolder(path).c_str(), owner, group, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? 0 : failure();
}

int truncate(const char *path, off_t length, fuse_file_info *file)
{
    if (file)
        return ::ftruncate(int(file->fh), length) == 0 ? 0 : failure();
    const int fd = ::openat(s_folder, inFolder(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return failure();
    const int result = ::ftruncate(fd, length) == 0 ? 0 : failure();
    ::close(fd);
    return result;
}

int utimens(const char *path, const timespec times[2], fuse_file_info *file)
{
    const int result = file ? ::futimens(int(file->fh), times)
                            : ::utimensat(s_folder, inFolder(path).c_str(), times, AT_SYMLINK_NOFOLLOW);
    return result == 0 ? 0 : failure();
}

int opened(int fd, fuse_file_info *file)
{
    if (fd < 0)
        return failure();
    file->fh = uint64_t(fd);
    file->direct_io = s_writeNothing;
    s_handles[fd] = Handle{lengthOf(fd), false};
    return 0;
}

int create(const char *path, mode_t mode, fuse_file_info *file)
{
    const int result =
        opened(::openat(s_folder, inFolder(path).c_str(), file->flags | O_CLOEXEC, mode), file);
    return result == 0 ? madeByCaller(path) : result;
}

int open(const char *path, fuse_file_info *file)
{
    return opened(::openat(s_folder, inFolder(path).c_str(), file->flags | O_CLOEXEC), file);
}

int read(const char *, char *buffer, size_t size, off_t offset, fuse_file_info *file)
{
    const ssize_t n = ::pread(int(file->fh), buffer, size, offset);
    return n >= 0 ? int(n) : failure();
}

int write(const char *, const char *data, size_t size, off_t offset, fuse_file_info *file)
{
    if (s_writeNothing)
        return 0;
    const ssize_t n = ::pwrite(int(file->fh), data, size, offset);
    if (n < 0)
        return failure();
    s_handles[int(file->fh)].written = true;
    return int(n);
}

int statfs(const char *, struct statvfs *st)
{
    return ::fstatvfs(s_folder, st) == 0 ? 0 : failure();
}

int flush(const char *path, fuse_file_info *file)
{
    return writeBack(path, int(file->fh), s_closeError);
}

int fsync(const char *path, int, fuse_file_info *file)
{
    return writeBack(path, int(file->fh), s_syncError);
}

int release(const char *, fuse_file_info *file)
{
    s_handles.erase(int(file->fh));
    ::close(int(file->fh));
    return 0;
}

} // namespace served

[[noreturn]] void usage()
{
    std::fprintf(stderr,
                 "usage: zuno-failing-fs [--close-error NAME] [--sync-error NAME] [--swap-on-failure] "
                 "[--write-nothing] [--everyone] FOLDER MOUNT-POINT\n");
    std::exit(2);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<const char *> places;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--close-error" || option == "--sync-error") {
            const int code = i + 1 < argc ? errorNumber(argv[++i]) : 0;
            if (code == 0)
                usage();
            (option == "--close-error" ? s_closeError : s_syncError) = code;
        } else if (option == "--swap-on-failure") {
            s_swapOnFailure = true;
        } else if (option == "--write-nothing") {
            s_writeNothing = true;
        } else if (option == "--everyone") {
            s_everyone = true;
        } else {
            places.push_back(argv[i]);
        }
    }
    if (places.size() != 2)
        usage();
    s_folder = ::open(places[0], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s_folder < 0) {
        std::fprintf(stderr, "zuno-failing-fs: %s: %s\n", places[0], std::strerror(errno));
        return 1;
    }
    // Files are made with the modes asked for, as a local file system makes them.
    ::umask(0);
    if (s_everyone && ::fchmod(s_folder, 0777) != 0) {
        std::fprintf(stderr, "zuno-failing-fs: %s: %s\n", places[0], std::strerror(errno));
        return 1;
    }

    fuse_operations operations{};
    operations.init = served::init;
    operations.getattr = served::getattr;
    operations.readlink = served::readlink;
    operations.readdir = served::readdir;
    operations.mkdir = served::mkdir;
    operations.unlink = served::unlink;
    operations.rmdir = served::rmdir;
    operations.symlink = served::symlink;
    operations.rename = served::rename;
    operations.link = served::link;
    operations.chmod = served::chmod;
    operations.chown = served::chown;
    operations.truncate = served::truncate;
    operations.utimens = served::utimens;
    operations.create = served::create;
    operations.open = served::open;
    operations.read = served::read;
    operations.write = served::write;
    operations.statfs = served::statfs;
    operations.flush = served::flush;
    operations.fsync = served::fsync;
    operations.release = served::release;

    // In the foreground and one request at a time: the handles' states need no lock.
    const char *options =
        s_everyone ? "fsname=zuno-failing-fs,allow_other,default_permissions" : "fsname=zuno-failing-fs";
    const char *arguments[] = {argv[0], "-f", "-s", "-o", options, places[1]};
    return fuse_main(int(std::size(arguments)), const_cast<char **>(arguments), &operations, nullptr) == 0
               ? 0
               : 1;
}
