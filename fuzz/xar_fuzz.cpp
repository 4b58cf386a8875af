// xar archives: the table of contents as text, and whole archives opened, checked and read
// entry by entry (whole and as a stream), without a crash and within the reader's bounds.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzInput.h"
#include "packaging/format/XarReader.h"
#include "packaging/format/XarTocXml.h"

using namespace zuno;
using namespace zuno::packaging;

// Hands input that starts with '<' to the table of contents parser as it is, and writes anything
// else to a file that is opened as an archive. Each entry of an opened archive is then read twice,
// through a callback and through a stream, and both byte counts are held against the entry's
// stated size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 0 && data[0] == '<') {
        XarToc toc;
        QString reason;
        if (!XarTocXml::read(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &toc,
                             &reason))
            fuzz::require(!reason.isEmpty(), "a refused table of contents says why");
        return 0;
    }
    XarReader reader;
    if (!reader.open(fuzz::writeInput(QStringLiteral("archive.xar"), data, size)))
        return 0;
    reader.verify();
    for (const XarEntry *entry : reader.allEntries()) {
        quint64 whole = 0;
        const bool read = reader.readData(*entry, [&whole](const char *, qsizetype bytes) {
            whole += quint64(bytes);
            return true;
        });
        // A failed read may have delivered any number of bytes, so only a successful one is
        // measured; an entry without data counts as 0.
        fuzz::require(!read || whole == (entry->data ? entry->data->size : 0),
                      "data read has its stated size");
        const std::unique_ptr<XarDataStream> stream = reader.dataStream(*entry);
        if (!stream)
            continue;
        char buffer[4096];
        quint64 streamed = 0;
        qint64 got = 0;
        while ((got = stream->read(buffer, sizeof buffer)) > 0)
            streamed += quint64(got);
        // A negative got means the stream broke off, which excuses a short count.
        fuzz::require(got < 0 || streamed == (entry->data ? entry->data->size : 0),
                      "a complete stream has the stated size");
    }
    return 0;
}
