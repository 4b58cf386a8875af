#include "platform/Utf8Locale.h"

#include <locale.h>

namespace zuno::platform {

namespace {

// Made once and never freed: threads may hold it as theirs at any time. C.UTF-8 is part of
// the C library and needs no generated locale.
locale_t utf8Locale()
{
    static const locale_t locale = [] {
        const locale_t made = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        return made ? made : newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    }();
    return locale;
}

} // namespace

ScopedUtf8Locale::ScopedUtf8Locale() : m_previous(uselocale(utf8Locale())) {}

ScopedUtf8Locale::~ScopedUtf8Locale()
{
    uselocale(static_cast<locale_t>(m_previous));
}

} // namespace zuno::platform
