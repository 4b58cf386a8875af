#pragma once
// A null-terminated argv built from words, for exec and spawn calls; it owns the bytes.

#include <QByteArray>
#include <QStringList>
#include <vector>

namespace zuno::platform {

class ArgumentVector {
public:
    explicit ArgumentVector(const QStringList &words)
    {
        for (const QString &word : words)
            m_words.push_back(word.toLocal8Bit());
        for (QByteArray &word : m_words)
            m_pointers.push_back(word.data());
        m_pointers.push_back(nullptr);
    }
    ArgumentVector(const ArgumentVector &) = delete;
    ArgumentVector &operator=(const ArgumentVector &) = delete;

    char *const *data() const { return m_pointers.data(); }
    const char *program() const { return m_pointers.front(); }

private:
    std::vector<QByteArray> m_words;
    std::vector<char *> m_pointers;
};

} // namespace zuno::platform
