#pragma once
// Environment variables changed for one test and put back as they were afterwards.

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

namespace zuno::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    // Restores every variable, the last change first.
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

    void set(const char *name, const QByteArray &value);
    void unset(const char *name);

private:
    void remember(const char *name);
    std::vector<std::pair<std::string, std::optional<QByteArray>>> m_saved;
};

} // namespace zuno::testing
