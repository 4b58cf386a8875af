#pragma once
// One of our own shared libraries loaded while the program runs instead of at its start, so
// that what the library maps, and every library it links, costs a process nothing until it
// first needs it (the agent's HTTP client and Qt Network, for an agent that may never fetch).
// The library is found in the folder of our libraries, lib/zuno in the build tree and
// installed alike, never by a search path, so it is as trusted as the platform library itself.
// Once loaded it stays loaded for the rest of the process. Safe from any thread.

#include <QString>
#include <mutex>
#include <optional>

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

// A symbol of one of our libraries, looked up when first asked for and kept once found. A
// library that cannot be had now (missing or broken while the package is upgraded) is not
// given up until the program restarts: it is tried again when asked for once retryMs have
// passed on the process's clock since the try that failed; until then every ask fails at once
// with that try's reason. Asks that come together before any try has failed may each try.
// Safe from any thread.
class OurLibrarySymbol {
public:
    OurLibrarySymbol(QString library, const char *symbol, qint64 retryMs = 60'000);
    OurLibrarySymbol(const OurLibrarySymbol &) = delete;
    OurLibrarySymbol &operator=(const OurLibrarySymbol &) = delete;

    // As symbolInOurLibrary, tried again as said above.
    void *address(QString *why = nullptr);
    template <typename F> F function(QString *why = nullptr) { return reinterpret_cast<F>(address(why)); }

private:
    const QString m_library;
    const char *const m_symbol;
    const qint64 m_retryMs;
    std::mutex m_mutex; // guards the members below
    void *m_address = nullptr;
    std::optional<qint64> m_failedAt; // monotonic ms of the last try that failed
    QString m_why;
};

} // namespace zuno::platform
