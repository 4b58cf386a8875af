// Source bytes per second written into a package payload by CpioPayload (cpio with gzip at
// level 6), against a baseline that reads the same files in the same order and deflates
// their bytes with zlib (level 6, gzip wrapper) into a file in the same folder. Goal: at
// least 0.8 of the baseline; the ratio is printed after the run. Both rates are per second
// of the benchmark thread's processor time, so that other work on a busy machine does not
// tilt the ratio.

#include "bench/RateReporter.h"
#include "packaging/format/CpioPayload.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <zlib.h>

namespace {

constexpr int kFiles = 256;
constexpr qint64 kFileSize = 256 * 1024; // 256 files of 256 KiB: 64 MiB
constexpr qint64 kChunkSize = 256 * 1024;

// The generated folder: every other file random bytes, the others repeated text, made
// once with a fixed seed and read once so that both sides start from a warm page cache.
struct Corpus {
    QTemporaryDir dir;
    QString folder;
    QStringList files; // in the payload's order
    qint64 bytes = 0;

    Corpus() : folder(dir.filePath(QStringLiteral("source")))
    {
        QDir().mkpath(folder);
        std::mt19937 generator(20240229);
        const QByteArray text = QByteArrayLiteral("Installing package components into the target volume. ")
                                    .repeated(int(kFileSize / 55 + 1))
                                    .left(kFileSize);
        for (int i = 0; i < kFiles; ++i) {
            QByteArray content = text;
            if (i % 2 == 0) {
                for (char &byte : content)
                    byte = char(generator());
            }
            const QString path =
                QDir(folder).filePath(QStringLiteral("file%1.bin").arg(i, 3, 10, QLatin1Char('0')));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
            files << path;
            bytes += content.size();
        }
        for (const QString &path : files) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                benchmark::DoNotOptimize(file.readAll().size());
        }
    }
};

Corpus &corpus()
{
    static Corpus made;
    return made;
}

// Deflates every file of the corpus into one gzip stream written to out.
void deflateCorpus(const Corpus &source, QFile &out)
{
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    QByteArray input(kChunkSize, Qt::Uninitialized);
    QByteArray output(kChunkSize, Qt::Uninitialized);
    const auto pump = [&](int flush) {
        do {
            stream.next_out = reinterpret_cast<Bytef *>(output.data());
            stream.avail_out = uInt(output.size());
            deflate(&stream, flush);
            out.write(output.constData(), output.size() - qsizetype(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    for (const QString &path : source.files) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        qint64 got = 0;
        while ((got = file.read(input.data(), input.size())) > 0) {
            stream.next_in = reinterpret_cast<Bytef *>(input.data());
            stream.avail_in = uInt(got);
            pump(Z_NO_FLUSH);
        }
    }
    pump(Z_FINISH);
    deflateEnd(&stream);
}

void BM_ZlibBaseline(benchmark::State &state)
{
    Corpus &source = corpus();
    const QString target = source.dir.filePath(QStringLiteral("baseline.gz"));
    for (auto _ : state) {
        QFile out(target);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        deflateCorpus(source, out);
    }
    state.SetBytesProcessed(state.iterations() * source.bytes);
}

void BM_CpioPayload(benchmark::State &state)
{
    Corpus &source = corpus();
    const QString target = source.dir.filePath(QStringLiteral("Payload"));
    for (auto _ : state)
        benchmark::DoNotOptimize(zuno::packaging::CpioPayload::write(source.folder, target));
    state.SetBytesProcessed(state.iterations() * source.bytes);
}

BENCHMARK(BM_ZlibBaseline)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CpioPayload)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    zuno::bench::RateReporter reporter("bytes_per_second");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatio("payload/zlib bytes per second", "BM_CpioPayload", "BM_ZlibBaseline", "0.8");
    return 0;
}
