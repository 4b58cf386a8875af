// Property lists from outside (preference domains, the sw_vers stand-in's settings, task
// output): any bytes read without a crash; what was read writes as XML and reads back the
// same, or the write is refused. A list in our writer's own form, which is read without
// libplist, reads as libplist reads the same body under another head.
#include "fuzz/FuzzInput.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QVariant>
#include <cmath>

using namespace zuno;

namespace {

// Equal, in type too; after a trip through XML, which keeps dates to the whole second, the
// second date is the first one's whole second.
enum class Dates { Exact, ToTheSecond };

bool sameValue(const QVariant &read, const QVariant &again, Dates dates = Dates::ToTheSecond)
{
    if (read.typeId() != again.typeId())
        return false;
    switch (read.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap a = read.toMap(), b = again.toMap();
        if (a.keys() != b.keys())
            return false;
        for (auto it = a.cbegin(); it != a.cend(); ++it) {
            if (!sameValue(it.value(), b.value(it.key()), dates))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList a = read.toList(), b = again.toList();
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!sameValue(a[i], b[i], dates))
                return false;
        }
        return true;
    }
    case QMetaType::Double:
        return (std::isnan(read.toDouble()) && std::isnan(again.toDouble())) ||
               read.toDouble() == again.toDouble();
    case QMetaType::QDateTime: {
        const qint64 ms = read.toDateTime().toMSecsSinceEpoch();
        const qint64 cut = dates == Dates::Exact ? 0 : ((ms % 1000) + 1000) % 1000;
        return again.toDateTime().toMSecsSinceEpoch() == ms - cut;
    }
    default:
        return read == again;
    }
}

// What our writer puts before the value: the form read without libplist.
const QByteArray &writtenHead()
{
    static const QByteArray head = [] {
        const QByteArray written = platform::propertyListToXml(true);
        return written.left(written.indexOf("<true/>"));
    }();
    return head;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ZUNOError error;
    const QVariant value = platform::propertyListFromData(bytes, &error);
    if (bytes.startsWith(writtenHead())) {
        const QVariant byLibplist = platform::propertyListFromData(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" +
            bytes.mid(writtenHead().size()));
        fuzz::require(value.isValid() == byLibplist.isValid() &&
                          (!value.isValid() || sameValue(value, byLibplist, Dates::Exact)),
                      "our writer's form reads as libplist reads it");
    }
    if (!value.isValid()) {
        fuzz::require(!error.isNull(), "a refused list comes with an error");
        return 0;
    }
    const QByteArray xml = platform::propertyListToXml(value, &error);
    if (xml.isEmpty()) {
        fuzz::require(!error.isNull(), "a refused write comes with an error");
        return 0;
    }
    ZUNOError again;
    const QVariant reread = platform::propertyListFromData(xml, &again);
    if (!reread.isValid())
        std::fprintf(stderr, "%s\n", qPrintable(again.localizedDescription()));
    fuzz::require(reread.isValid(), "what was written reads back");
    fuzz::require(sameValue(value, reread), "what was written reads back the same");
    return 0;
}
