/*
 * Reads an XML property list in one forward pass and gives up at the first byte that departs from
 * the forms handled here. readWrittenXmlPropertyList compares the input with a head and tail
 * learned once from libplist's own output, and WrittenXmlReader descends recursively through the
 * value between them. Its methods share one cursor, m_p: a token that does not match leaves it in
 * place, so alternatives can be tried in turn, while a failed value ends the whole reading. The
 * caller's variant is set last, after the tail has matched and the input is used up.
 */
#include "platform/linux/PropertyListXmlReader.h"

#include <QStringDecoder>
#include <plist/plist.h>

#include <array>
#include <cstring>
#include <map>
#include <string_view>

namespace zuno::platform {

namespace {

// Far below what the screen in front of libplist allows, so that nothing this reading takes is
// one that libplist's path would turn away for its depth.
constexpr int kWrittenXmlMaxDepth = 256;

// What the writer puts around the value, asked of it: its head ends with the plist element's
// start tag, its tail is that element's end tag.
struct WrittenXmlFrame {
    QByteArray head;
    QByteArray tail;
};

const WrittenXmlFrame &writtenXmlFrame()
{
    // Built on the first call and kept for the life of the process; C++ makes this initialisation
    // safe when several threads arrive at once.
    static const WrittenXmlFrame frame = [] {
        plist_t node = plist_new_bool(1);
        char *xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(node, &xml, &length);
        const QByteArray written(xml, qsizetype(length));
        plist_to_xml_free(xml);
        plist_free(node);
        // The true element is 7 bytes long, so the tail starts right behind it. If it is not
        // found, at is -1 and the frame stays empty, which makes readWrittenXmlPropertyList
        // decline every input.
        const qsizetype at = written.indexOf("<true/>");
        const QByteArray tail = written.mid(at + 7).trimmed();
        // The head without the white space the writer puts before the value, which the reading
        // skips anyway.
        return at < 0 ? WrittenXmlFrame{} : WrittenXmlFrame{written.left(at).trimmed(), tail};
    }();
    return frame;
}

// The six bits of each Base64 character; the white space the writer puts around and between
// lines; the padding.
constexpr uint8_t kBase64Invalid = 0xFF;
constexpr uint8_t kBase64Space = 0xFE;
constexpr uint8_t kBase64Pad = 0xFD;

// Each entry has to be set to invalid first, because the zero the array starts with is the sextet
// of 'A'. A carriage return gets no entry of its own and so counts as invalid.
constexpr std::array<uint8_t, 256> base64Sextets()
{
    std::array<uint8_t, 256> table{};
    for (auto &entry : table)
        entry = kBase64Invalid;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i)
        table[uint8_t(alphabet[i])] = uint8_t(i);
    table[uint8_t(' ')] = table[uint8_t('\t')] = table[uint8_t('\n')] = kBase64Space;
    table[uint8_t('=')] = kBase64Pad;
    return table;
}

constexpr std::array<uint8_t, 256> kBase64Sextets = base64Sextets();

// Keys and short values repeat from item to item (a keychain's thousand items share a dozen
// keys): each is made once and shared.
class RepeatedTexts {
public:
    static constexpr qsizetype kLongest = 32;

    // Needs 1 to kLongest bytes, all ASCII: the first and last byte are read, the bytes are copied
    // into a fixed buffer, and Latin-1 conversion would garble longer UTF-8 sequences. The slot
    // comes from the length and the two end bytes: "key" gives 3 * 31 + 107 * 7 + 121 = 963, and
    // 963 % 256 = 195. "kay" lands there too; the full comparison tells them apart, and the
    // newcomer replaces the older text.
    QString textOf(const char *bytes, qsizetype length)
    {
        const size_t slot =
            (size_t(length) * 31 + uint8_t(bytes[0]) * 7 + uint8_t(bytes[length - 1])) % kSlots;
        Entry &entry = m_entries[slot];
        if (entry.length != length || std::memcmp(entry.bytes, bytes, size_t(length)) != 0) {
            std::memcpy(entry.bytes, bytes, size_t(length));
            entry.length = length;
            entry.text = QString::fromLatin1(bytes, length);
        }
        return entry.text;
    }

private:
    static constexpr size_t kSlots = 256;
    struct Entry {
        char bytes[kLongest];
        // No real length is -1, so an unused entry fails the length test before its unset bytes
        // are compared.
        qsizetype length = -1;
        QString text;
    };
    std::array<Entry, kSlots> m_entries;
};

// Good for one document. It keeps pointers into the caller's bytes, which must stay alive and
// unchanged while it reads.
class WrittenXmlReader {
public:
    WrittenXmlReader(const char *begin, const char *end) : m_p(begin), m_end(end) {}

    // The value may already be in out when the tail or the end test fails, so out means something
    // only when this returns true. Bytes after the tail other than white space make it fail.
    bool readDocument(const WrittenXmlFrame &frame, QVariant &out)
    {
        if (!takeBytes(frame.head))
            return false;
        skipSpace();
        if (!readValue(out, 0))
            return false;
        skipSpace();
        if (!takeBytes(frame.tail))
            return false;
        skipSpace();
        return m_p == m_end;
    }

private:
    const char *m_p;
    const char *m_end;
    RepeatedTexts m_texts;
    QByteArray m_unescaped;

    // The remaining length is compared first, so memcmp stays within the input. The cursor moves
    // on a full match alone, which readValue relies on when it tries one tag after another.
    bool take(std::string_view token)
    {
        if (size_t(m_end - m_p) < token.size() || std::memcmp(m_p, token.data(), token.size()) != 0)
            return false;
        m_p += token.size();
        return true;
    }

    bool takeBytes(const QByteArray &token)
    {
        return take(std::string_view(token.constData(), size_t(token.size())));
    }

    // A carriage return is not skipped, so a list with CRLF line ends between its elements is
    // declined.
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == '\n' || *m_p == '\t' || *m_p == ' '))
            ++m_p;
    }

    // depth is the number of containers around this value, 0 for the outermost. A container is
    // entered at depths 0 to 255, so 256 may be nested and the next is declined, which also bounds
    // the recursion.
    bool readValue(QVariant &out, int depth)
    {
        if (m_p == m_end || *m_p != '<')
            return false;
        if (take("<dict>"))
            return depth < kWrittenXmlMaxDepth && readDictionary(out, depth + 1);
        if (take("<array>"))
            return depth < kWrittenXmlMaxDepth && readArray(out, depth + 1);
        if (take("<string>")) {
            QString text;
            if (!readText(text) || !take("</string>"))
                return false;
            out = std::move(text);
            return true;
        }
        if (take("<data>"))
            return readData(out);
        if (take("<integer>"))
            return readInteger(out);
        if (take("<true/>")) {
            out = true;
            return true;
        }
        if (take("<false/>")) {
            out = false;
            return true;
        }
        if (take("<string/>")) {
            out = propertyListText("", 0);
            return true;
        }
        if (take("<data/>")) {
            out = QByteArray();
            return true;
        }
        if (take("<dict/>")) {
            out = QVariantMap();
            return true;
        }
        if (take("<array/>")) {
            out = QVariantList();
            return true;
        }
        return false;
    }

    bool readDictionary(QVariant &out, int depth)
    {
        // A std::map reports a refused insertion, and QVariantMap can take it over whole at the
        // end. A key above the last one is added at the end without a search; any other goes
        // through the ordinary lookup, which is what notices a repeat.
        std::map<QString, QVariant> entries;
        for (;;) {
            skipSpace();
            if (take("</dict>"))
                break;
            QString key;
            if (!take("<key>") || !readText(key) || !take("</key>"))
                return false;
            skipSpace();
            QVariant value;
            if (!readValue(value, depth))
                return false;
            // The writer gives the keys in order; a key given twice is left to libplist.
            if (entries.empty() || entries.rbegin()->first < key)
                entries.emplace_hint(entries.end(), std::move(key), std::move(value));
            else if (!entries.emplace(std::move(key), std::move(value)).second)
                return false;
        }
        out = QVariantMap(std::move(entries));
        return true;
    }

    bool readArray(QVariant &out, int depth)
    {
        QVariantList list;
        for (;;) {
            skipSpace();
            if (take("</array>"))
                break;
            QVariant value;
            if (!readValue(value, depth))
                return false;
            list.append(std::move(value));
        }
        out = std::move(list);
        return true;
    }

    // The characters up to the next tag, with the writer's three escapes undone. Other
    // references, a '>' or a control character other than tab and line ends are left to
    // libplist.
    bool readText(QString &out)
    {
        const char *start = m_p;
        // Gathers the bits of all bytes: 0x80 stays clear only if the text is pure ASCII, where
        // Latin-1 and UTF-8 agree and the cheaper conversion gives the same result.
        uint8_t high = 0;
        bool escaped = false;
        const char *p = start;
        for (; p < m_end && *p != '<'; ++p) {
            const auto c = uint8_t(*p);
            high |= c;
            if (c == '&')
                escaped = true;
            else if (c == '>' || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
                return false;
        }
        if (p == m_end)
            return false;
        // The cursor now stands on the '<', which the caller must match as the expected end tag. A
        // comment or another element inside the text therefore fails there.
        m_p = p;
        const qsizetype length = p - start;
        // Escapes come first because the raw bytes then differ from the text. Empty text has to
        // reach the last branch, since textOf reads a first and a last byte.
        if (escaped) {
            if (!unescape(start, p))
                return false;
            out = propertyListText(m_unescaped.constData(), m_unescaped.size());
        } else if (length > 0 && length <= RepeatedTexts::kLongest && !(high & 0x80)) {
            out = m_texts.textOf(start, length);
        } else if (length > 0 && !(high & 0x80)) {
            out = QString::fromLatin1(start, length);
        } else {
            out = propertyListText(start, length);
        }
        return true;
    }

    // Leaves the result in m_unescaped, which the next call overwrites, so readText converts it at
    // once. Moving p past each escape means nothing is undone twice: an escaped ampersand followed
    // by "lt;" stays an ampersand and those three characters.
    bool unescape(const char *p, const char *end)
    {
        m_unescaped.clear();
        while (p < end) {
            const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
            if (!amp) {
                m_unescaped.append(p, end - p);
                break;
            }
            m_unescaped.append(p, amp - p);
            const std::string_view rest(amp, size_t(end - amp));
            if (rest.starts_with("&amp;")) {
                m_unescaped.append('&');
                p = amp + 5;
            } else if (rest.starts_with("&lt;")) {
                m_unescaped.append('<');
                p = amp + 4;
            } else if (rest.starts_with("&gt;")) {
                m_unescaped.append('>');
                p = amp + 4;
            } else {
                return false;
            }
        }
        return true;
    }

    // Base64 in groups of four, white space between them, padding only at the end and no
    // bits left over; anything looser is left to libplist.
    bool readData(QVariant &out)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(m_p);
        const auto *close = static_cast<const uint8_t *>(std::memchr(p, '<', size_t(m_end - m_p)));
        if (!close)
            return false;
        // Three bytes for each four characters, and three more for an incomplete group: 10
        // characters reserve 9 bytes. White space only makes this too large, and the truncate at
        // the end cuts off the unused, unset rest.
        QByteArray bytes((close - p) / 4 * 3 + 3, Qt::Uninitialized);
        auto *w = reinterpret_cast<uint8_t *>(bytes.data());
        uint32_t group = 0;
        int sextets = 0;
        int padding = 0;
        while (p < close) {
            // The quick path needs a group boundary. It cannot run after padding, because padding
            // is accepted only with two or three sextets pending and no sextet may follow it.
            if (sextets == 0 && close - p >= 4) {
                const uint8_t a = kBase64Sextets[p[0]], b = kBase64Sextets[p[1]], c = kBase64Sextets[p[2]],
                              d = kBase64Sextets[p[3]];
                // Sextets stay below 64 and the three markers have high bits set, so one OR tests
                // all four at once. "TWFu" gives 19, 22, 5 and 46, together 0x4D616E, the bytes of
                // "Man".
                if ((a | b | c | d) < 64) {
                    const uint32_t whole = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
                    w[0] = uint8_t(whole >> 16);
                    w[1] = uint8_t(whole >> 8);
                    w[2] = uint8_t(whole);
                    w += 3;
                    p += 4;
                    continue;
                }
            }
            const uint8_t sextet = kBase64Sextets[*p++];
            if (sextet == kBase64Space)
                continue;
            if (sextet == kBase64Pad) {
                // The first pad needs two sextets before it, and sextets and pads together may not
                // pass four.
                if (sextets + padding < 2 || ++padding + sextets > 4)
                    return false;
                continue;
            }
            if (sextet >= 64 || padding)
                return false;
            group = (group << 6) | sextet;
            if (++sextets == 4) {
                w[0] = uint8_t(group >> 16);
                w[1] = uint8_t(group >> 8);
                w[2] = uint8_t(group);
                w += 3;
                group = 0;
                sextets = 0;
            }
        }
        // "TQ==" leaves 19 and 16, group 0x4D0: its low four bits are zero and the rest is 0x4D,
        // "M". "TWE=" yields "Ma" in the same way from three sextets. "TQ=", an unpadded "TQ" and
        // "TR==", which has a bit left over, are declined.
        if (padding && sextets + padding != 4)
            return false;
        if (sextets == 2 && padding == 2 && !(group & 0xF)) {
            *w++ = uint8_t(group >> 4);
        } else if (sextets == 3 && padding == 1 && !(group & 0x3)) {
            *w++ = uint8_t(group >> 10);
            *w++ = uint8_t(group >> 2);
        } else if (sextets != 0) {
            return false;
        }
        bytes.truncate(w - reinterpret_cast<uint8_t *>(bytes.data()));
        m_p = reinterpret_cast<const char *>(close);
        if (!take("</data>"))
            return false;
        // libplist's path gives no bytes at all as a null array.
        out = bytes.isEmpty() ? QByteArray() : std::move(bytes);
        return true;
    }

    // Decimal, no sign but '-', no leading zero, at most 18 digits: within 64 bits either way.
    bool readInteger(QVariant &out)
    {
        const bool negative = take("-");
        const char *start = m_p;
        qint64 value = 0;
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9' && m_p - start < 18)
            value = value * 10 + (*m_p++ - '0');
        // A nineteenth digit is still under the cursor here, so the end tag does not match and the
        // number is declined before value could overflow. "0" is taken, while "-0" and "07" are
        // not.
        const qsizetype digits = m_p - start;
        if (digits == 0 || (*start == '0' && (digits > 1 || negative)) || !take("</integer>"))
            return false;
        out = negative ? -value : value;
        return true;
    }
};

} // namespace

QString propertyListText(const char *text, qsizetype length)
{
    // Malformed UTF-8 does not make this fail: the decoder puts replacement characters in its
    // place.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text, length));
}

bool readWrittenXmlPropertyList(const QByteArray &data, QVariant *out)
{
    const WrittenXmlFrame &frame = writtenXmlFrame();
    // The empty test is needed because every array starts with an empty one. Checking the head
    // here also spares foreign lists the setting up of the reader's table of texts.
    if (frame.head.isEmpty() || !data.startsWith(frame.head))
        return false;
    // A local value keeps the promise that out is left alone, as readDocument can fill its
    // argument and still fail.
    QVariant value;
    WrittenXmlReader reader(data.constData(), data.constData() + data.size());
    if (!reader.readDocument(frame, value))
        return false;
    *out = std::move(value);
    return true;
}

} // namespace zuno::platform
