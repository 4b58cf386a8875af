// Parsing a 20 MB server document (10,000 computer records with attributes, nested children
// and text) into a ZUNOXmlNode tree, against one bare QXmlStreamReader pass over the same
// bytes. Goal: at least 0.5 of the bare pass's MB/s once the allocator reuses freed memory,
// as in a process that reads document after document. The first parse of the process, which
// also pays for every fresh page of its ~90 MB tree, is printed beside it, with the tree's
// memory per input byte.

#include "core/ZUNOXmlLoader.h"
#include "core/ZUNOXmlNode.h"
#include "platform/MemoryUsage.h"

#include <QXmlStreamReader>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

namespace {

using zuno::core::ZUNOXmlLoader;
using zuno::core::ZUNOXmlNode;

constexpr int kRecords = 10000;

QByteArray record(int id)
{
    const QByteArray n = QByteArray::number(id);
    QByteArray xml =
        "<computer id=\"" + n + "\" udid=\"5C1A3E2B-" + n.rightJustified(4, '0') + "-4F6D-9A1B-00000000" +
        n.rightJustified(4, '0') +
        "\" managed=\"true\">\n"
        "  <general>\n"
        "    <name>Mac &amp; Co " +
        n +
        "</name>\n"
        "    <serial_number>C02X" +
        n.rightJustified(8, '0') +
        "</serial_number>\n"
        "    <ip_address>10.1." +
        QByteArray::number(id % 250) + "." + QByteArray::number(id % 199) +
        "</ip_address>\n"
        "    <last_contact_time>2014-03-05 10:20:30</last_contact_time>\n"
        "    <remote_management managed=\"true\"><management_username>admin</management_username>"
        "</remote_management>\n"
        "  </general>\n"
        "  <hardware model=\"MacBookPro11,3\" os_version=\"10.9.5\" processor_speed=\"2600\" "
        "total_ram=\"16384\"/>\n"
        "  <software>\n    <applications>\n";
    for (int app = 0; app < 12; ++app) {
        const QByteArray a = QByteArray::number(app);
        xml += "      <application><name>Application " + a + ".app</name><path>/Applications/Application " +
               a + ".app</path><version>1." + a + ".3</version></application>\n";
    }
    xml += "    </applications>\n  </software>\n  <groups_accounts><computer_group_memberships>"
           "<group>All Managed Clients</group><group>Lab " +
           QByteArray::number(id % 17) +
           "</group></computer_group_memberships></groups_accounts>\n</computer>\n";
    return xml;
}

const QByteArray &document()
{
    static const QByteArray xml = [] {
        QByteArray made = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<computers>\n<size>10000</size>\n";
        for (int id = 1; id <= kRecords; ++id)
            made += record(id);
        return made + "</computers>\n";
    }();
    return xml;
}

void BM_BareReader(benchmark::State &state)
{
    const QByteArray &xml = document();
    for (auto _ : state) {
        QXmlStreamReader reader(xml);
        reader.setNamespaceProcessing(false); // as the loader reads
        qint64 tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}

void BM_ZUNOXmlLoader(benchmark::State &state)
{
    const QByteArray &xml = document();
    for (auto _ : state) {
        ZUNOXmlLoader loader;
        std::shared_ptr<ZUNOXmlNode> root = loader.loadXmlData(xml);
        if (!root || root->children().size() != kRecords + 1)
            state.SkipWithError("the document did not parse");
        state.PauseTiming();
        root.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
}

BENCHMARK(BM_BareReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZUNOXmlLoader)->Unit(benchmark::kMillisecond);

// The heap that a loaded tree holds (with its loader), per byte of input.
double treeBytesPerInputByte()
{
    const QByteArray &xml = document();
    const qint64 before = zuno::platform::heapBytesInUse();
    ZUNOXmlLoader loader;
    const std::shared_ptr<ZUNOXmlNode> root = loader.loadXmlData(xml);
    const qint64 after = zuno::platform::heapBytesInUse();
    return root ? double(after - before) / double(xml.size()) : -1.0;
}

// Processor seconds of one pass.
template <typename Pass> double secondsOf(Pass pass)
{
    const std::clock_t start = std::clock();
    pass();
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

double bareSeconds()
{
    return secondsOf([] {
        QXmlStreamReader reader(document());
        reader.setNamespaceProcessing(false);
        while (!reader.atEnd())
            reader.readNext();
    });
}

// The tree is freed after the clock stops.
double treeSeconds()
{
    std::shared_ptr<ZUNOXmlNode> root;
    return secondsOf([&] { root = ZUNOXmlLoader().loadXmlData(document()); });
}

// The ratio of the two passes' speeds from the best of several interleaved runs of each, so
// that a busy machine slows both alike and a passing disturbance does not count.
double steadyLoaderToBareSpeedRatio()
{
    zuno::platform::keepFreedHeapMemory();
    double bare = 1e9;
    double tree = 1e9;
    for (int run = 0; run < 7; ++run) {
        bare = std::min(bare, bareSeconds());
        tree = std::min(tree, treeSeconds());
    }
    return bare / tree;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("document: %.1f MB, %d records\n", double(document().size()) / 1e6, kRecords);
    // Before anything else has touched the tree's memory.
    const double firstParseRatio = bareSeconds() / treeSeconds();
    const double bytesPerInputByte = treeBytesPerInputByte();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("XML tree parse, ZUNOXmlLoader / bare QXmlStreamReader MB/s (goal >= 0.5) %.2f\n",
                steadyLoaderToBareSpeedRatio());
    std::printf(
        "XML tree parse, first of the process on fresh memory, ZUNOXmlLoader / bare QXmlStreamReader MB/s "
        "(no goal: shown for the page faults) %.2f\n",
        firstParseRatio);
    std::printf("XML tree peak memory per input byte (no goal) %.2f\n", bytesPerInputByte);
    return 0;
}
