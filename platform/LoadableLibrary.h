#pragma once
// One of our own shared libraries loaded while the program runs instead of at its start, so
// that what the library maps, and every library it links, costs a process nothing until it
// first needs it (the agent's HTTP client and Qt Network, for an agent that may never fetch).
// The library is found in the folder of our libraries, lib/zuno in the build tree and
// installed alike, never by a search path, so it is as trusted as the platform library itself.
// Once loaded it stays loaded for the rest of the process. Safe from any thread.

#include <QString>

namespace zuno::platform {

// The folder that holds our shared libraries: the platform library's own, links resolved.
QString ourLibraryFolder();

// The address of the function or object named symbol (C linkage) in our library of that
// target name ("zuno_networking" for libzuno_networking.so), loading the library the first
// time; nullptr when the library cannot be loaded or lacks the symbol, and *why says which.
void *symbolInOurLibrary(const QString &library, const char *symbol, QString *why = nullptr);

// The same, as the function type F the caller knows the symbol to have.
template <typename F>
F functionInOurLibrary(const QString &library, const char *symbol, QString *why = nullptr)
{
    return reinterpret_cast<F>(symbolInOurLibrary(library, symbol, why));
}

} // namespace zuno::platform
