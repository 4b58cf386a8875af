// The task output decoder: output read in chunks of any size must give the same text and
// the same lines as the whole output decoded at once, also when no one reads the chunks' text.
// The first byte of the input chooses the chunk sizes, the rest is the output.

#include "core/ZUNOBaseTask.h"
#include "core/ZUNOStreamDecoder.h"
#include "core/ZUNOStringHelpers.h"
#include "core/ZUNOTaskDelegate.h"

#include <QStringList>
#include <cstdint>
#include <cstdlib>

using namespace zuno::core;

namespace {

// A task whose "command" prints the given chunks on standard output.
class ChunkedOutputTask : public ZUNOBaseTask {
public:
    explicit ChunkedOutputTask(QList<QByteArray> chunks)
        : ZUNOBaseTask(QStringLiteral("/fuzz")), m_chunks(std::move(chunks))
    {
    }

protected:
    bool performTaskWithInput(const std::optional<QByteArray> &, zuno::ZUNOError *) override
    {
        openStreams();
        for (const QByteArray &chunk : m_chunks)
            outputReceived(OutputStream::Stdout, chunk);
        outputReceived(OutputStream::Stdout, QByteArray());
        outputReceived(OutputStream::Stderr, QByteArray());
        return true;
    }

private:
    QList<QByteArray> m_chunks;
};

struct LineRecorder : ZUNOTaskDelegate {
    QStringList lines;
    void taskReceivedLine(ZUNOBaseTask &, const QString &line) override { lines << line; }
};

// The whole output decoded in one piece.
QString decodedWhole(const QByteArray &bytes)
{
    ZUNOStreamDecoder decoder;
    QString text = decoder.decode(bytes);
    text += decoder.finish();
    return text;
}

// Every separator ends a line; the text after the last one is no line.
QStringList linesOf(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (ZUNOStringHelpers::isNewline(text.at(i))) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = 1 + data[0] % 16;
    const QByteArray output(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    QList<QByteArray> chunks;
    for (qsizetype at = 0, turn = 0; at < output.size(); at += step + turn % 3, ++turn)
        chunks << output.mid(at, step + turn % 3);

    ChunkedOutputTask task(chunks);
    LineRecorder recorder;
    task.setDelegate(&recorder);
    task.runWithError();
    const QString whole = decodedWhole(output);
    if (task.outputText() != whole || recorder.lines != linesOf(whole))
        std::abort();
    // Without kept output no one reads the chunks' text: the lines are made from the bytes.
    ChunkedOutputTask linesOnly(chunks);
    LineRecorder linesRecorder;
    linesOnly.setDelegate(&linesRecorder);
    linesOnly.setNoOutputAccumulation(true);
    linesOnly.runWithError();
    if (linesRecorder.lines != recorder.lines)
        std::abort();
    return 0;
}
