// Stand-in for the system's sw_vers: the product name of the distribution, the
// compatibility version that the system's version checks expect, and the kernel release.
// "-productName", "-productVersion" or "-buildVersion" prints that value alone.

#include "platform/EnvironmentFile.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "standins/StandInMessages.h"

#include <QHash>
#include <QRegularExpression>
#include <cstdio>
#include <sys/utsname.h>

using namespace zuno::platform;

namespace {

// Where an administrator sets the version reported to the system (key "ProductVersion").
const char *const kSettingsFile = "/Library/Preferences/com.zunosoftware.zuno.sw_vers.plist";
const char *const kDefaultProductVersion = "10.10.5";

QString osReleaseName(const QString &path)
{
    return environmentFileValue(path, QStringLiteral("NAME"));
}

QString productName()
{
    QString name = osReleaseName(mapPath(QStringLiteral("/private/etc/os-release")));
    if (name.isEmpty())
        name = osReleaseName(rootPrefix() + QStringLiteral("/usr/lib/os-release"));
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

// Only a dotted number is taken, so that a mistyped setting cannot add lines to the output.
QString productVersion()
{
    static const QRegularExpression dotted(QStringLiteral("^\\d+(\\.\\d+){0,2}$"));
    const QString configured = readPropertyList(mapPath(QString::fromLatin1(kSettingsFile)))
                                   .toMap()
                                   .value(QStringLiteral("ProductVersion"))
                                   .toString()
                                   .trimmed();
    return dotted.match(configured).hasMatch() ? configured : QString::fromLatin1(kDefaultProductVersion);
}

QString buildVersion()
{
    utsname names{};
    return uname(&names) == 0 ? QString::fromLocal8Bit(names.release) : QStringLiteral("unknown");
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = standin::arguments(argc, argv);
    if (args.isEmpty()) {
        std::printf("ProductName:\t%s\nProductVersion:\t%s\nBuildVersion:\t%s\n",
                    productName().toUtf8().constData(), productVersion().toUtf8().constData(),
                    buildVersion().toUtf8().constData());
        return 0;
    }
    const QHash<QString, QString (*)()> single = {{QStringLiteral("-productName"), productName},
                                                  {QStringLiteral("-productVersion"), productVersion},
                                                  {QStringLiteral("-buildVersion"), buildVersion}};
    const auto value = args.size() == 1 ? single.value(args.constFirst()) : nullptr;
    if (!value)
        return standin::usage("sw_vers [-productName | -productVersion | -buildVersion]");
    std::printf("%s\n", value().toUtf8().constData());
    return 0;
}
