#pragma once
// The process-wide instance of a platform facility: the system's own unless a test
// installed another in its place.

#include <atomic>
#include <cstdint>

namespace zuno::platform {

template <typename Interface, typename SystemImplementation>
class Injectable {
public:
    static Interface &instance()
    {
        static SystemImplementation system;
        Interface *installed = s_installed.load();
        return installed ? *installed : system;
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

} // namespace zuno::platform
