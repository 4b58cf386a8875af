#pragma once
// bzip2 streams fed chunk by chunk: the "application/x-bzip2" encoding of xar file data.

#include "packaging/format/StreamInflater.h"

#include <memory>

namespace zuno::packaging {

class Bzip2Inflater : public StreamInflater {
public:
    // The stream may give at most limit bytes.
    explicit Bzip2Inflater(quint64 limit);
    ~Bzip2Inflater() override;

protected:
    bool step(const char *in, qsizetype inSize, qsizetype *consumed, char *out, qsizetype outSize,
              qsizetype *written, bool *ended) override;

private:
    // libbz2's stream, an unnamed struct that cannot be declared here.
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_ready = false;
};

} // namespace zuno::packaging
