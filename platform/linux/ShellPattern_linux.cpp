#include "platform/ShellPattern.h"

#include <fnmatch.h>
#include <locale.h>

namespace zuno::platform {

namespace {

// fnmatch reads characters through the thread's locale; a UTF-8 one makes a bracket
// expression take a whole character whatever locale the process runs under.
locale_t utf8Locale()
{
    static const locale_t locale = [] {
        locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        return made ? made : newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    }();
    return locale;
}

class ThreadLocale {
public:
    explicit ThreadLocale(locale_t locale) : m_previous(uselocale(locale)) {}
    ~ThreadLocale() { uselocale(m_previous); }
    ThreadLocale(const ThreadLocale &) = delete;
    ThreadLocale &operator=(const ThreadLocale &) = delete;

private:
    locale_t m_previous;
};

} // namespace

bool shellPatternMatches(const QByteArray &pattern, const QByteArray &text)
{
    const ThreadLocale scope(utf8Locale());
    return fnmatch(pattern.constData(), text.constData(), 0) == 0;
}

} // namespace zuno::platform
