#pragma once
// A secret (a password) in memory: one copy only, never shared, wiped when it goes or is
// replaced. Unlike QByteArray it has no implicit sharing, so a wipe reaches the only copy.

#include <QByteArrayView>
#include <QString>
#include <memory>

namespace zuno::platform {

class SecretBytes {
public:
    SecretBytes() = default;
    // Copies the bytes; wiping the source stays the caller's job.
    explicit SecretBytes(QByteArrayView bytes);
    // The UTF-8 bytes of text; the temporary encoding is wiped.
    static SecretBytes fromText(const QString &text);
    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    ~SecretBytes();

    const char *data() const { return m_data.get(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The bytes read as UTF-8: a copy that leaves this secret's wiping to it.
    QString toText() const { return QString::fromUtf8(m_data.get(), m_size); }
    // The bytes followed by one more, as a new secret (a line for a program that reads one).
    SecretBytes withAppended(char byte) const;
    // Overwrites the bytes with zeros and forgets them.
    void wipe();

private:
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
};

// Overwrites size bytes at data with zeros in a way the compiler keeps.
void wipeBytes(void *data, size_t size);

} // namespace zuno::platform
