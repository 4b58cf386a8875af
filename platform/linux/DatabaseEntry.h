#pragma once
// One entry of the user or group database, looked up with a reentrant call
// (getpwnam_r, getgrgid_r, ...) into a buffer that the entry keeps alive.

#include <vector>

namespace zuno::platform {

template <typename Entry> class DatabaseEntry {
public:
    // lookup(entry, buffer, size, result) as the reentrant calls take them.
    template <typename Lookup> explicit DatabaseEntry(Lookup lookup) : m_buffer(16384)
    {
        if (lookup(&m_entry, m_buffer.data(), m_buffer.size(), &m_found) != 0)
            m_found = nullptr;
    }
    DatabaseEntry(const DatabaseEntry &) = delete;
    DatabaseEntry &operator=(const DatabaseEntry &) = delete;

    // The entry, or nullptr when the database has none.
    const Entry *get() const { return m_found; }

private:
    Entry m_entry{};
    std::vector<char> m_buffer;
    Entry *m_found = nullptr;
};

} // namespace zuno::platform
