// zuno-askpass: the askpass helper that sudo runs (sudo -A) when it needs the user's
// password. The privilege backend leaves the password in a named pipe that ZUNO_ASKPASS_FIFO
// names; this takes it out without waiting, removes the pipe and its folder, and prints it
// for sudo. No pipe (sudo asks again after a wrong password) is an answer of nothing, and
// sudo gives up.

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The password is taken: the pipe and its private folder go now, whatever becomes of the
// process that left them (it may end before sudo does). A second prompt finds no pipe and
// gets nothing, as from an empty one.
static void removePipeAndFolder(const char *path)
{
    struct stat status {};
    if (::lstat(path, &status) != 0 || !S_ISFIFO(status.st_mode) || ::unlink(path) != 0)
        return;
    std::string folder(path);
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0)
        ::rmdir(folder.substr(0, slash).c_str());
}

int main()
{
    const char *path = std::getenv("ZUNO_ASKPASS_FIFO");
    if (!path || !*path)
        return 1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 1;
    char line[4096];
    ssize_t size = -1;
    while ((size = ::read(fd, line, sizeof line)) < 0 && errno == EINTR) {
    }
    ::close(fd);
    removePipeAndFolder(path);
    bool written = size > 0;
    for (ssize_t done = 0; written && done < size;) {
        const ssize_t n = ::write(STDOUT_FILENO, line + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    ::explicit_bzero(line, sizeof line);
    return written ? 0 : 1;
}
