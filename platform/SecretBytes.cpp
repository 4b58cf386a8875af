/*
 * Keeps secret bytes in a heap buffer with a single owner and zeroes it through wipeBytes() before
 * it is freed or replaced. Moves hand the buffer over without copying. m_size must match the
 * buffer, since it decides how much is zeroed.
 */
#include "platform/SecretBytes.h"

#include <cstring>
#include <string.h>

namespace zuno::platform {

void wipeBytes(void *data, size_t size)
{
    if (data && size > 0)
        ::explicit_bzero(data, size);
}

SecretBytes::SecretBytes(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    m_data = std::make_unique<char[]>(size_t(bytes.size()));
    std::memcpy(m_data.get(), bytes.data(), size_t(bytes.size()));
    m_size = bytes.size();
}

SecretBytes SecretBytes::fromText(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    SecretBytes secret(bytes);
    wipeBytes(bytes.data(), size_t(bytes.size()));
    return secret;
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept : m_data(std::move(other.m_data)), m_size(other.m_size)
{
    other.m_size = 0;
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Without this test a self-assignment would wipe the secret it should keep.
    if (this != &other) {
        wipe();
        m_data = std::move(other.m_data);
        m_size = other.m_size;
        other.m_size = 0;
    }
    return *this;
}

SecretBytes::~SecretBytes()
{
    wipe();
}

SecretBytes SecretBytes::withAppended(char byte) const
{
    SecretBytes result;
    result.m_data = std::make_unique<char[]>(size_t(m_size + 1));
    if (m_size > 0)
        std::memcpy(result.m_data.get(), m_data.get(), size_t(m_size));
    // The old size is the index just past the old bytes: with three bytes, the new one goes to
    // index 3 and the size becomes 4.
    result.m_data[size_t(m_size)] = byte;
    result.m_size = m_size + 1;
    return result;
}

void SecretBytes::wipe()
{
    wipeBytes(m_data.get(), size_t(m_size));
    m_data.reset();
    m_size = 0;
}

} // namespace zuno::platform
