#pragma once
// Makes a locale the default while it lives, for texts written in the user's locale.

#include <QLocale>

namespace zuno::agent::testkit {

class ScopedLocale {
public:
    explicit ScopedLocale(const char *name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    QLocale m_previous;
};

} // namespace zuno::agent::testkit
