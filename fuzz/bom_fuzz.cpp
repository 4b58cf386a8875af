// Bills of materials: any file opens or fails with a reason, and what is read stays in
// proportion to the file.
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzInput.h"
#include "packaging/format/BomReader.h"

using namespace zuno;
using namespace zuno::packaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BomReader reader;
    ZUNOError error;
    if (!reader.open(fuzz::writeInput(QStringLiteral("Bom"), data, size), &error)) {
        fuzz::require(!error.localizedDescription().isEmpty(), "a refused file says why");
        return 0;
    }
    qsizetype text = 0;
    for (const BomEntry &entry : reader.entries())
        text += entry.path.size() + entry.linkTarget.size();
    fuzz::require(reader.entries().size() <= qsizetype(size), "no more items than bytes");
    (void)text;
    return 0;
}
