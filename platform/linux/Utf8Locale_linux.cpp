#include "platform/Utf8Locale.h"

#include <locale.h>

namespace zuno::platform {

// A locale of this thread alone (uselocale), built from the thread's current one with its
// character type replaced: C.UTF-8 is part of the C library and needs no generated locale.
ScopedUtf8Locale::ScopedUtf8Locale()
{
    const locale_t current = uselocale(locale_t(nullptr));
    const locale_t base = duplocale(current);
    if (base == locale_t(nullptr))
        return;
    const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", base);
    if (utf8 == locale_t(nullptr)) {
        freelocale(base);
        return;
    }
    m_locale = utf8;
    m_previous = uselocale(utf8);
}

ScopedUtf8Locale::~ScopedUtf8Locale()
{
    if (m_locale == nullptr)
        return;
    uselocale(static_cast<locale_t>(m_previous));
    freelocale(static_cast<locale_t>(m_locale));
}

} // namespace zuno::platform
