#include "platform/KeptOutput.h"

#include "platform/MemoryUsage.h"

#include <algorithm>

namespace zuno::platform {

namespace {
// From this capacity on (2 MiB, the size of one large page) the kept text asks for large pages.
constexpr qsizetype kLargeBufferCharacters = qsizetype(1) << 20;
} // namespace

void KeptOutput::append(const QChar *chars, qsizetype size)
{
    if (m_cut || size <= 0)
        return;
    qsizetype take = size;
    if (m_limit >= 0 && m_text.size() + size > m_limit) {
        take = std::max<qsizetype>(m_limit - m_text.size(), 0);
        // The high half of a pair whose low half would not fit goes too.
        if (take > 0 && chars[take - 1].isHighSurrogate())
            --take;
        m_cut = true;
    }
    const qsizetype needed = m_text.size() + take;
    if (m_text.capacity() < needed) {
        // Grows geometrically, never past the bound: appending alone reallocates far too
        // often for long outputs, and doubling blindly would reserve up to twice the bound.
        // A large buffer grows fourfold: each growth copies the text so far into fresh memory,
        // and memory reserved but never written costs no page.
        const qsizetype factor = m_text.capacity() * 2 >= kLargeBufferCharacters ? 4 : 2;
        qsizetype capacity = std::max(factor * m_text.capacity(), needed);
        if (m_limit >= 0)
            capacity = std::min(capacity, std::max(m_limit, needed));
        if (capacity < kLargeBufferCharacters) {
            m_text.reserve(capacity);
        } else {
            // A long output fills fresh memory page by page, the text so far copied in too: the
            // new buffer asks for large pages before it is filled, which takes far fewer faults.
            QString grown;
            grown.reserve(capacity);
            adviseLargeBuffer(grown.data(), grown.capacity() * qsizetype(sizeof(QChar)));
            grown.append(m_text);
            m_text = std::move(grown);
        }
    }
    m_text.append(chars, take);
}

void KeptOutput::append(const QString &text)
{
    if (m_text.isEmpty() && !m_cut && !text.isEmpty() && (m_limit < 0 || text.size() <= m_limit)) {
        m_text = text;
        return;
    }
    append(text.constData(), text.size());
}

void KeptOutput::clear()
{
    m_text = QString();
    m_cut = false;
}

QString KeptOutput::cutMessage(const QString &command) const
{
    return QStringLiteral("The output of %1 went past %2 characters; only the first %2 were kept")
        .arg(command)
        .arg(m_limit);
}

} // namespace zuno::platform
