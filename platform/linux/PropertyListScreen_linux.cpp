#include "platform/linux/PropertyListScreen.h"

#include <QHash>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace zuno::platform {

namespace {

// XML: the nesting of elements counts; comments, CDATA sections, processing instructions
// and declarations nest nothing. The plist element around the value is one level more.
constexpr int kMaxXmlDepth = MaxPropertyListDepth + 1;

// The '>' that ends the tag starting at p, skipping quoted attribute values.
const char *tagEnd(const char *p, const char *end)
{
    char quote = 0;
    for (; p < end; ++p) {
        if (quote) {
            if (*p == quote)
                quote = 0;
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
        } else if (*p == '>') {
            return p;
        }
    }
    return nullptr;
}

const char *skipPast(const char *p, const char *end, std::string_view marker)
{
    const size_t at = std::string_view(p, size_t(end - p)).find(marker);
    return at == std::string_view::npos ? nullptr : p + at + marker.size();
}

bool xmlIsSafe(const QByteArray &data)
{
    // XML has no U+0000, neither as a character nor as a reference.
    if (data.contains('\0'))
        return false;
    const char *p = data.constData();
    const char *const end = p + data.size();
    int depth = 0;
    // An unterminated construct ends the scan: libplist refuses such a file.
    while (p && (p = static_cast<const char *>(std::memchr(p, '<', size_t(end - p))))) {
        const std::string_view rest(p, size_t(end - p));
        if (rest.starts_with("<!--")) {
            p = skipPast(p, end, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            p = skipPast(p, end, "]]>");
        } else if (rest.starts_with("<?")) {
            p = skipPast(p, end, "?>");
        } else {
            const char *close = tagEnd(p, end);
            if (!close)
                break;
            if (rest.starts_with("</"))
                --depth;
            else if (!rest.starts_with("<!") && close[-1] != '/' && ++depth > kMaxXmlDepth)
                return false;
            p = close + 1;
        }
    }
    return true;
}

// Binary: "bplist00", the objects, a table of their offsets and a 32-byte trailer. Each
// object starts with a marker byte (type in the high half, count in the low half, or 0xF
// and an integer object holding the count); containers hold object numbers.

constexpr qsizetype kHeaderSize = 8;
constexpr qsizetype kTrailerSize = 32;

quint64 bigEndian(const uchar *p, unsigned size)
{
    quint64 value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) | p[i];
    return value;
}

class BinaryScreen {
public:
    explicit BinaryScreen(const QByteArray &data)
        : m_data(reinterpret_cast<const uchar *>(data.constData())),
          m_end(quint64(data.size() - kTrailerSize)),
          // A list written without shared arrays or dictionaries expands to at most one node
          // per reference; the slack covers writers that share small ones.
          m_maxExpanded((quint64(1) << 20) + 4 * quint64(data.size()))
    {
    }

    bool isSafe()
    {
        if (!readTrailer())
            return false;
        m_flags.assign(m_objectCount, 0);
        if (!visit(m_topObject, false))
            return false;
        while (!m_stack.empty()) {
            Frame &top = m_stack.back();
            if (top.next == top.refCount) {
                if (!finishTop())
                    return false;
                continue;
            }
            const bool asKey = top.next < top.keyCount;
            const quint64 child = bigEndian(m_data + top.refsAt + top.next * m_refSize, m_refSize);
            ++top.next;
            if (!visit(child, asKey))
                return false;
        }
        return true;
    }

private:
    enum Flag : quint8 { Open = 1, Done = 2, TextWithNul = 4 };

    // A container being walked.
    struct Frame {
        quint64 object;
        quint64 refsAt;
        quint64 refCount;
        quint64 keyCount; // the first keyCount references are dictionary keys
        quint64 next = 0;
        int height = 0;       // of its tallest child container
        quint64 expanded = 1; // nodes once libplist has copied every reference
    };
    struct Container {
        int height;
        quint64 expanded;
    };

    // at + count * unit bytes lie before the trailer.
    bool fits(quint64 at, quint64 count, quint64 unit) const
    {
        return at <= m_end && count <= (m_end - at) / unit;
    }

    bool readTrailer()
    {
        const uchar *trailer = m_data + m_end;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_objectCount = bigEndian(trailer + 8, 8);
        m_topObject = bigEndian(trailer + 16, 8);
        m_offsetTable = bigEndian(trailer + 24, 8);
        const auto validSize = [](unsigned size) { return size >= 1 && size <= 8; };
        return validSize(m_offsetSize) && validSize(m_refSize) && m_topObject < m_objectCount &&
               m_offsetTable >= quint64(kHeaderSize) && fits(m_offsetTable, m_objectCount, m_offsetSize);
    }

    // The object's count (from its marker or the integer after it) and where its contents begin.
    bool countAt(quint64 offset, quint64 &count, quint64 &contentsAt) const
    {
        count = m_data[offset] & 0x0F;
        contentsAt = offset + 1;
        if (count != 0x0F)
            return true;
        if (!fits(contentsAt, 1, 1) || (m_data[contentsAt] & 0xF0) != 0x10 || (m_data[contentsAt] & 0x0F) > 3)
            return false;
        const unsigned size = 1u << (m_data[contentsAt] & 0x0F);
        if (!fits(contentsAt + 1, size, 1))
            return false;
        count = bigEndian(m_data + contentsAt + 1, size);
        contentsAt += 1 + size;
        return true;
    }

    // A reference to object: containers not seen before are entered, everything else is
    // added to the container that refers to it.
    bool visit(quint64 object, bool asKey)
    {
        if (object >= m_objectCount || (m_flags[object] & Open))
            return false; // out of range, or a cycle
        if (!(m_flags[object] & Done)) {
            if (!examine(object))
                return false;
            if (m_flags[object] & Open)
                return true;
        }
        if (asKey && (m_flags[object] & TextWithNul))
            return false;
        const auto it = m_containers.constFind(object);
        return it == m_containers.constEnd() ? addToTop(0, 1) : addToTop(it->height, it->expanded);
    }

    bool examine(quint64 object)
    {
        const quint64 offset = bigEndian(m_data + m_offsetTable + object * m_offsetSize, m_offsetSize);
        if (offset < quint64(kHeaderSize) || offset >= m_end)
            return false;
        const int type = m_data[offset] >> 4;
        quint64 count = 0, at = 0;
        if ((type == 0x5 || type == 0x6 || type >= 0xA) && !countAt(offset, count, at))
            return false;
        switch (type) {
        case 0x5: // ASCII text: libplist would cut it at U+0000
            if (!fits(at, count, 1) || std::memchr(m_data + at, 0, count))
                return false;
            break;
        case 0x6: // UTF-16 text: read whole, but never a key
            if (!fits(at, count, 2))
                return false;
            for (quint64 i = 0; i < count; ++i) {
                if (m_data[at + 2 * i] == 0 && m_data[at + 2 * i + 1] == 0)
                    m_flags[object] |= TextWithNul;
            }
            break;
        case 0xA: // array
        case 0xC: // set
        case 0xD: // dictionary: the keys, then the values
        {
            const quint64 keys = type == 0xD ? count : 0;
            if (!fits(at, count, (keys ? 2 : 1) * quint64(m_refSize)) ||
                m_stack.size() >= size_t(MaxPropertyListDepth))
                return false;
            m_flags[object] |= Open;
            m_stack.push_back(Frame{object, at, count + keys, keys});
            return true;
        }
        default:
            break;
        }
        m_flags[object] |= Done;
        return true;
    }

    bool finishTop()
    {
        const Frame done = m_stack.back();
        m_stack.pop_back();
        const Container container{done.height + 1, done.expanded};
        m_containers.insert(done.object, container);
        m_flags[done.object] = Done;
        return addToTop(container.height, container.expanded);
    }

    bool addToTop(int height, quint64 expanded)
    {
        if (m_stack.empty())
            return true;
        if (m_stack.size() + size_t(height) > size_t(MaxPropertyListDepth))
            return false;
        Frame &parent = m_stack.back();
        parent.height = std::max(parent.height, height);
        parent.expanded += expanded;
        return parent.expanded <= m_maxExpanded;
    }

    const uchar *m_data;
    quint64 m_end; // where the trailer begins
    quint64 m_maxExpanded;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    quint64 m_offsetTable = 0;
    std::vector<quint8> m_flags;
    QHash<quint64, Container> m_containers;
    std::vector<Frame> m_stack;
};

} // namespace

bool isSafeForLibplist(const QByteArray &data)
{
    if (!data.startsWith("bplist00"))
        return xmlIsSafe(data);
    return data.size() > kHeaderSize + kTrailerSize && BinaryScreen(data).isSafe();
}

} // namespace zuno::platform
