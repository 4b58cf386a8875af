#pragma once
// The process-wide instance of a platform facility: the system's own unless a test
// installed another in its place.

#include <atomic>
#include <cstdint>

namespace zuno::platform {

// The slot a test installs its replacement of Interface in, for facilities whose system
// instance is made elsewhere (several facilities sharing one system object).
template <typename Interface> class InjectableSlot {
public:
    // The installed replacement, else system() (called only when none is installed).
    template <typename System> static Interface &instanceOr(System &&system)
    {
        Interface *installed = s_installed.load();
        return installed ? *installed : system();
    }
    // Not owned; nullptr restores the system's.
    static void install(Interface *replacement)
    {
        s_installed.store(replacement);
        ++s_generation;
    }
    // Changes at every install, so that what was read from the facility before can be dropped.
    static std::uint64_t generation() { return s_generation.load(); }

private:
    static inline std::atomic<Interface *> s_installed{nullptr};
    static inline std::atomic<std::uint64_t> s_generation{0};
};

template <typename Interface, typename SystemImplementation>
class Injectable : public InjectableSlot<Interface> {
public:
    static Interface &instance()
    {
        static SystemImplementation system;
        return InjectableSlot<Interface>::instanceOr([]() -> Interface & { return system; });
    }
};

} // namespace zuno::platform
