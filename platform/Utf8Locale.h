#pragma once
// While a ScopedUtf8Locale lives, the calling thread's C library works in the C.UTF-8 locale,
// whatever the process's locale (a service or a tool started with none is in the plain C
// locale): multibyte text is UTF-8. Libraries that convert file names through that locale,
// such as libarchive for pax and xar names, then keep names outside ASCII as they are, and
// fnmatch takes a whole character for a bracket expression. Other threads are not affected;
// scopes nest. Cheap: the locale is made once per process.

namespace zuno::platform {

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    // Gives the thread back the locale it had.
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale &) = delete;
    ScopedUtf8Locale &operator=(const ScopedUtf8Locale &) = delete;

private:
    void *m_previous;
};

} // namespace zuno::platform
