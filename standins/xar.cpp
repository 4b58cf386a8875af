// Stand-in for the system's xar: "-tf" lists the paths of an archive, "-xf" extracts it
// (or only the named members) into the working directory. A member name matches every
// entry whose path is that name or ends in "/" and that name, so "PackageInfo" also finds
// "payload.pkg/PackageInfo"; the folders above a matched entry are made.

#include "packaging/format/XarExtractor.h"
#include "packaging/format/XarReader.h"
#include "standins/StandInMessages.h"

#include <QDir>
#include <QStringList>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::platform::standin;

namespace {

const char *const kTool = "xar";

bool list(const QString &archive, ZUNOError *error)
{
    XarReader reader;
    if (!reader.open(archive, error) || !reader.verifyTocDigest(error))
        return false;
    for (const XarEntry *entry : reader.allEntries())
        std::printf("%s\n", entry->path.toLocal8Bit().constData());
    return true;
}

bool matches(const QString &path, const QStringList &members)
{
    if (members.isEmpty())
        return true;
    for (const QString &member : members) {
        if (path == member || path.endsWith(QLatin1Char('/') + member))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = arguments(argc, argv);
    const bool extracting = !args.isEmpty() && args[0] == QLatin1String("-xf");
    const bool listing = !args.isEmpty() && args[0] == QLatin1String("-tf");
    if ((!extracting && !listing) || args.size() < 2 || (listing && args.size() != 2))
        return usage("xar -xf <archive> [member ...] | xar -tf <archive>");
    const QString archive = args[1];
    const QStringList members = args.mid(2);
    ZUNOError error;
    const bool done = listing ? list(archive, &error)
                              : XarExtractor::extract(
                                    archive, QDir::currentPath(),
                                    [&](const QString &path) { return matches(path, members); }, &error);
    return done ? 0 : fail(kTool, error.localizedDescription());
}
