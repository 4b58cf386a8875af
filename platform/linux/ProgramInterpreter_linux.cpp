/*
 * Finds the loader that an ELF program names and opens it inside a given root folder.
 * openProgramInterpreter checks the identification bytes and then picks the 32-bit or 64-bit
 * header layout for one shared template, which walks the program headers to the first PT_INTERP
 * entry. The other two entry points build on it: one reduces the opened loader to its device and
 * inode, the other supplies the running program's own file and root. Reading goes through pread,
 * so the file offset of programFd stays where it was.
 */
#include "platform/linux/ProgramInterpreter.h"

#include "platform/LowLevelIO.h"

#include <climits>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// The kernel reads at most a page of program headers.
constexpr size_t kMostProgramHeaderBytes = 4096;

template <typename Value> bool readAt(int fd, Value &value, off_t offset)
{
    return ::pread(fd, &value, sizeof(value), offset) == ssize_t(sizeof(value));
}

template <typename Header, typename ProgramHeader>
UniqueDescriptor openInterpreterOfClass(int programFd, int rootFd)
{
    Header header;
    // The struct is read as a whole, so an entry size other than its own is declined. The byte
    // limit allows 73 of the 56-byte 64-bit headers (4088 bytes); 74 would need 4144.
    if (!readAt(programFd, header, 0) || header.e_phentsize != sizeof(ProgramHeader) ||
        size_t(header.e_phnum) * sizeof(ProgramHeader) > kMostProgramHeaderBytes)
        return {};
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        ProgramHeader segment;
        if (!readAt(programFd, segment, off_t(header.e_phoff + i * sizeof(ProgramHeader))))
            return {};
        if (segment.p_type != PT_INTERP)
            continue;
        char path[PATH_MAX];
        // The size counts the closing NUL, so 2 is the shortest path with a character in it. The
        // upper bound must be tested before pread fills path, and the NUL check lets path be
        // passed on as a C string.
        if (segment.p_filesz < 2 || segment.p_filesz > sizeof(path) ||
            ::pread(programFd, path, segment.p_filesz, off_t(segment.p_offset)) !=
                ssize_t(segment.p_filesz) ||
            path[segment.p_filesz - 1] != '\0')
            return {};
        // Links in the path lead where they would inside the process's root.
        open_how how{};
        how.flags = O_PATH | O_CLOEXEC;
        how.resolve = RESOLVE_IN_ROOT;
        return UniqueDescriptor(int(::syscall(SYS_openat2, rootFd, path, &how, sizeof(how))));
    }
    return {};
}

} // namespace

UniqueDescriptor openProgramInterpreter(int programFd, int rootFd)
{
    unsigned char ident[EI_NIDENT];
    if (!readAt(programFd, ident, 0) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return {};
    // Header fields are used just as they are read, without swapping bytes, so a program of the
    // other byte order has to be declined here.
    const unsigned char order = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != order)
        return {};
    if (ident[EI_CLASS] == ELFCLASS64)
        return openInterpreterOfClass<Elf64_Ehdr, Elf64_Phdr>(programFd, rootFd);
    if (ident[EI_CLASS] == ELFCLASS32)
        return openInterpreterOfClass<Elf32_Ehdr, Elf32_Phdr>(programFd, rootFd);
    return {};
}

UniqueDescriptor openOwnProgramInterpreter()
{
    const UniqueDescriptor self(::open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    const UniqueDescriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!self.isOpen() || !root.isOpen())
        return {};
    return openProgramInterpreter(self.get(), root.get());
}

std::optional<ProgramInterpreter> programInterpreter(int programFd, int rootFd)
{
    const UniqueDescriptor loader = openProgramInterpreter(programFd, rootFd);
    struct stat st {};
    if (!loader.isOpen() || ::fstat(loader.get(), &st) != 0)
        return std::nullopt;
    return ProgramInterpreter{st.st_dev, st.st_ino};
}

} // namespace zuno::platform
