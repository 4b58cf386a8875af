// A package's PackageInfo and Distribution as the installer stand-in reads them, as root,
// before it drops privileges: any text is read or refused with a reason that names the
// document, and the Distribution's components come out once each.
#include "fuzz/FuzzInput.h"
#include "standins/PackageDocuments.h"

#include <QSet>

using namespace zuno;
using namespace zuno::platform::standin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));

    QString location;
    QString reason;
    if (!installLocation(text, &location, &reason))
        fuzz::require(reason.startsWith(QStringLiteral("PackageInfo: ")), "a refusal names the PackageInfo");

    QString title;
    QStringList components;
    reason.clear();
    if (!readDistribution(text, &title, &components, &reason))
        fuzz::require(reason.startsWith(QStringLiteral("Distribution: ")),
                      "a refusal names the Distribution");
    fuzz::require(QSet<QString>(components.begin(), components.end()).size() == components.size(),
                  "each component comes out once");
    return 0;
}
