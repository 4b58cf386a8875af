// The output of sw_vers (a stand-in of ours, or whatever the tool map points at): every
// field read without a crash, and the version it names parsed to a stable form.
#include "core/ZUNOOsInfo.h"
#include "fuzz/FuzzInput.h"
#include "support/OperatingSystemVersionNotFound.h"
#include "support/ZUNOOperatingSystem.h"
#include "support/ZUNOSystemInformation.h"

using namespace zuno;

namespace {

// A field's value: a text without ":" or a line break, or none when the field is missing.
QString field(QString (support::ZUNOSystemInformation::*getter)(const QString &) const, const QString &output)
{
    try {
        const QString value = (support::ZUNOSystemInformation().*getter)(output);
        fuzz::require(!value.contains(QLatin1Char(':')) && !value.contains(QLatin1Char('\n')),
                      "a field is one piece of one line");
        return value;
    } catch (const support::OperatingSystemVersionNotFound &) {
        return QString();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString pattern = fuzz::textFrom(input, 32);
    const QString output = fuzz::textFrom(input, 1024);

    field(&support::ZUNOSystemInformation::getProductNameFromString, output);
    field(&support::ZUNOSystemInformation::getBuildVersionFromString, output);
    const QString version = field(&support::ZUNOSystemInformation::getVersionStringFromString, output);

    const support::ZUNOOperatingSystem system(version);
    const support::ZUNOOperatingSystem again(system.versionString());
    fuzz::require(again.versionString() == system.versionString(), "a parsed version parses to itself");
    fuzz::require(again.isEqualToZUNOOperatingSystem(system) && !again.isLessThan(system),
                  "a version equals itself");
    system.matchesVersionString(pattern, QStringLiteral("x"));
    system.isLessThanVersionString(pattern);
    core::ZUNOOsInfo::isVersion(version, pattern);
    return 0;
}
