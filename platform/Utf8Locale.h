#pragma once
// While a ScopedUtf8Locale lives, the calling thread's C library takes multibyte text as UTF-8,
// whatever the process's locale (a service or a tool started with none is in the plain C
// locale). Libraries that convert file names through that locale, such as libarchive for pax
// and xar names, then keep names outside ASCII as they are instead of refusing them. Only the
// character classification changes (LC_CTYPE); other threads are not affected.

namespace zuno::platform {

class ScopedUtf8Locale {
public:
    ScopedUtf8Locale();
    // Gives the thread back the locale it had.
    ~ScopedUtf8Locale();
    ScopedUtf8Locale(const ScopedUtf8Locale &) = delete;
    ScopedUtf8Locale &operator=(const ScopedUtf8Locale &) = delete;

private:
    void *m_locale = nullptr;
    void *m_previous = nullptr;
};

} // namespace zuno::platform
