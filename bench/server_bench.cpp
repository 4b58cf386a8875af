// Configuration documents read into ZDMBrenic, in records per second, against one plain
// QXmlStreamReader pass over the same bytes. The document holds 20,000 computers and one of
// every other element. Goal: ZDMBrenic at least 0.5 of the plain pass.
//
// The ratios printed after the table are the medians of interleaved rounds in processor time
// (bench/CpuRatio.h), so that they hold on a busy machine as on a quiet one: each round reads
// the document both ways back to back. The allocator keeps freed memory for reuse, as in a
// process that reads document after document, and a record is freed after its clock stopped:
// the page faults of fresh memory, which a loaded machine makes dearer, do not decide. The
// tree-only ratio shows what a tree of the document (ZUNOXmlLoader) alone costs.

#include "bench/CpuRatio.h"
#include "core/ZUNOXmlLoader.h"
#include "platform/MemoryUsage.h"
#include "server/ZDMBrenic.h"

#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kComputers = 20000;

QByteArray computer(int index)
{
    const QByteArray n = QByteArray::number(index);
    return "<computer id=\"" + n +
           "\" mac=\"00:16:cb:" + n.rightJustified(6, '0').insert(2, ':').insert(5, ':') + "\"><name>lab-" +
           n + "</name><ip>10.0." + QByteArray::number(index / 250) + "." + QByteArray::number(index % 250) +
           "</ip><altmac>00:16:cb:ff:00:01</altmac><udid>UDID-" + n +
           "</udid><altip>10.1.0.1</altip><assetTag>AT" + n +
           "</assetTag><sshusername>admin</sshusername><sshpasswordEncrypted>c2VjcmV0</sshpasswordEncrypted>"
           "<username>user" +
           n + "</username><realname>User " + n +
           "</realname><department>61</department><building>51</building><fileserver>11</fileserver>"
           "<netbootserver>21</netbootserver><softwareupdateserver>31</softwareupdateserver></computer>\n";
}

const QByteArray &document()
{
    static const QByteArray bytes = [] {
        QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<brenic institution=\"Northfield\">"
            "<product>Kesmar</product><ovane_path>/Applications/Ovane.app</ovane_path>"
            "<vrq_url>https://vrq.example/</vrq_url><valid_certificate>true</valid_certificate>"
            "<configs><config><id>1</id><name>Lab</name></config></configs>"
            "<groups><group><id>2</id><name>Staff</name></group></groups>"
            "<packages><package><id>3</id><name>Fonts</name></package></packages>"
            "<scripts><script><id>4</id><name>Clean</name></script></scripts>"
            "<fileservers><fileserver id=\"11\"><displayname>Share</displayname></fileserver>"
            "</fileservers><suses><sus><id>31</id></sus></suses>"
            "<buildings><building><id>51</id><name>North</name></building></buildings>"
            "<departments><department><id>61</id><name>Finance</name></department></departments>"
            "<directoryBindings><directoryBinding><id>5</id></directoryBinding></directoryBindings>"
            "<netBootServers><netBootServer><id>21</id></netBootServer></netBootServers>"
            "<printers><printer><id>6</id></printer></printers>"
            "<dock_items><dock_item><id>7</id></dock_item></dock_items>"
            "<computer_groups><computer_group><id>8</id></computer_group></computer_groups>"
            "<network_segments><network_segment><id>9</id></network_segment></network_segments>"
            "<privileges><privilege>Add Hardware</privilege></privileges>"
            "<peripheralTypes><peripheralType><name>Printer</name></peripheralType>"
            "</peripheralTypes><globalPrefs/><kesmarPrefs/><thisComputer/><errors/>\n<computers>\n";
        for (int index = 0; index < kComputers; ++index)
            xml += computer(index);
        return xml + "</computers></brenic>\n";
    }();
    return bytes;
}

qsizetype bareReaderPass()
{
    QXmlStreamReader reader(document());
    qsizetype touched = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        touched += reader.name().size() + reader.text().size();
    }
    return touched;
}

std::shared_ptr<zuno::server::ZDMBrenic> recordPass()
{
    auto root = zuno::server::ZDMBase::initWithXmlData<zuno::server::ZDMBrenic>(document());
    if (root->computers()->size() != kComputers) {
        std::fprintf(stderr, "the document's computers are missing\n");
        std::exit(1);
    }
    return root;
}

std::shared_ptr<zuno::core::ZUNOXmlNode> treePass()
{
    return zuno::core::ZUNOXmlLoader().loadXmlData(document());
}

void BM_Baseline(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(bareReaderPass());
    state.SetItemsProcessed(state.iterations() * kComputers);
}

void BM_ZDMBrenic(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(recordPass());
    state.SetItemsProcessed(state.iterations() * kComputers);
}

void BM_TreeOnly(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(treePass());
    state.SetItemsProcessed(state.iterations() * kComputers);
}

BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZDMBrenic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Made before any timing, so that no benchmark pays for it.
    std::printf("document: %.1f MB, %d computers\n", double(document().size()) / 1e6, kComputers);
    zuno::platform::keepFreedHeapMemory();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    using zuno::bench::medianCpuRatio;
    // Records per second against the plain pass: the inverse of the time ratio.
    std::printf("ZDMBrenic / QXmlStreamReader records per second (goal >= 0.50) %.2f\n",
                1.0 / medianCpuRatio(recordPass, bareReaderPass));
    std::printf("XML tree only / QXmlStreamReader records per second (no goal) %.2f\n",
                1.0 / medianCpuRatio(treePass, bareReaderPass));
    return 0;
}
