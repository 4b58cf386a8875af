#include "packaging/format/Bzip2Stream.h"

#include <bzlib.h>
#include <climits>

namespace zuno::packaging {

struct Bzip2Inflater::Stream {
    bz_stream bz{}; // no allocator of our own: the library's
};

Bzip2Inflater::Bzip2Inflater(quint64 limit) : StreamInflater(limit), m_stream(std::make_unique<Stream>())
{
    // Not the library's small mode: a block then takes about 4 MB, and decoding stays fast.
    m_ready = BZ2_bzDecompressInit(&m_stream->bz, 0, 0) == BZ_OK;
}

Bzip2Inflater::~Bzip2Inflater()
{
    if (m_ready)
        BZ2_bzDecompressEnd(&m_stream->bz);
}

bool Bzip2Inflater::step(const char *in, qsizetype inSize, qsizetype *consumed, char *out, qsizetype outSize,
                         qsizetype *written, bool *ended)
{
    if (!m_ready)
        return false;
    // The library counts in unsigned int; a larger piece is taken in part.
    const unsigned int inTaken = unsigned(qMin<qsizetype>(inSize, UINT_MAX));
    const unsigned int outGiven = unsigned(qMin<qsizetype>(outSize, UINT_MAX));
    bz_stream &bz = m_stream->bz;
    bz.next_in = const_cast<char *>(in);
    bz.avail_in = inTaken;
    bz.next_out = out;
    bz.avail_out = outGiven;
    const int status = BZ2_bzDecompress(&bz);
    *consumed = qsizetype(inTaken - bz.avail_in);
    *written = qsizetype(outGiven - bz.avail_out);
    *ended = status == BZ_STREAM_END;
    return status == BZ_OK || status == BZ_STREAM_END;
}

} // namespace zuno::packaging
