// The agent's own preference file as the agent reads it: the property list, or where it is
// missing the legacy key=value file, through the path map. Any content loads without a
// crash; the server address is empty or ends in one "/", and the time-outs in use are positive.
#include "agent/ZBLogging.h"
#include "agent/ZUNOPrefsFile.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzInput.h"
#include "platform/PathMap.h"

#include <QFile>

using namespace zuno;
using namespace zuno::agent;

namespace {

void check(const ZUNOPrefsFile &prefs)
{
    const QString url = prefs.vrqUrl();
    fuzz::require(url.isNull() || (url.endsWith(QLatin1Char('/')) && !url.endsWith(QLatin1String("//"))),
                  "the server address is empty or ends in one slash");
    fuzz::require(prefs.checkVrqConnectionTimeout() >= 1 && prefs.defaultConnectionTimeout() >= 1,
                  "the time-outs in use are positive");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::mapPathsIntoScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString plist = platform::mapPath(ZUNOPrefsFilePath);
    const QString legacy = platform::mapPath(ZUNOLegacyConfPath);

    fuzz::putFile(plist, bytes);
    check(ZUNOPrefsFile());
    QFile::remove(plist);
    fuzz::putFile(legacy, bytes);
    check(ZUNOPrefsFile());
    QFile::remove(legacy);
    // The legacy file's warning goes to the client log: one input's lines are not kept.
    QFile::remove(ZBLogging::logFilePath());
    return 0;
}
