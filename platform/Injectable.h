#pragma once
// The process-wide instance of a platform facility: the system's own unless a test
// installed another in its place.

#include <atomic>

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
    static void install(Interface *replacement) { s_installed.store(replacement); }

private:
    static inline std::atomic<Interface *> s_installed{nullptr};
};

} // namespace zuno::platform
