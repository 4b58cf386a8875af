// relauncher: starts an application again once its old process has ended.
//
//   relauncher <executable> <pid> NoAuth
//   relauncher <executable> <pid> StdinAuth     (the authorization token arrives on stdin)
//
// The token never travels on the command line. A relaunch as root starts this helper through
// the privilege backend, so the helper already runs as root; the token is read and checked
// for its size only, since on this system the right travels with the process credentials.
//
// Once it has what it needs, the helper writes "READY" and a newline on its standard output;
// the application ends itself only then, so a refused relaunch leaves it running. Standard
// input and output then point at /dev/null: the application's ends of them go away with it,
// and the relaunched program must not inherit a dead stream.

#include "platform/ChildProcess.h"
#include "platform/LowLevelIO.h"

#include <QFile>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kTokenBase64Length = 44; // 32 bytes in Base64 with padding

bool readToken()
{
    char buffer[128];
    size_t total = 0;
    while (total < sizeof(buffer)) {
        const qint64 n = zuno::platform::readSome(zuno::platform::kStandardInput, buffer + total,
                                                  qint64(sizeof(buffer) - total));
        if (n <= 0)
            break;
        total += size_t(n);
    }
    while (total > 0 && (buffer[total - 1] == '\n' || buffer[total - 1] == '\r'))
        --total;
    std::memset(buffer, 0, sizeof(buffer));
    return total == kTokenBase64Length;
}

void reportReadyAndLetGo()
{
    using namespace zuno::platform;
    static const char ready[] = "READY\n";
    writeSome(kStandardOutput, ready, sizeof ready - 1);
    redirectToNullDevice(kStandardInput);
    redirectToNullDevice(kStandardOutput);
}

// The application copies this helper into a private folder of its own as "zuno-relauncher";
// that copy and its folder go away once it has done its work.
void removeOwnCopy(const char *self)
{
    const std::string path = self;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(slash + 1, std::string::npos, "zuno-relauncher") != 0)
        return;
    zuno::platform::removeFileAndFolder(QFile::decodeName(self));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: relauncher <executable> <pid> NoAuth|StdinAuth\n");
        return 2;
    }
    const std::string executable = argv[1];
    char *end = nullptr;
    const long pid = std::strtol(argv[2], &end, 10);
    if (executable.empty() || !end || *end != '\0' || pid <= 0) {
        std::fprintf(stderr, "relauncher: bad executable or process id\n");
        return 2;
    }
    const std::string mode = argv[3];
    if (mode != "NoAuth" && mode != "StdinAuth") {
        std::fprintf(stderr, "relauncher: unknown mode '%s'\n", mode.c_str());
        return 2;
    }
    if (mode == "StdinAuth" && !readToken()) {
        std::fprintf(stderr, "relauncher: no valid authorization on standard input\n");
        return 3;
    }
    reportReadyAndLetGo();
    zuno::platform::ChildProcess::waitForProcessEnd(pid);
    removeOwnCopy(argv[0]);
    const QString reason =
        zuno::platform::ChildProcess::replaceCurrentProcess(QString::fromLocal8Bit(argv[1]), {});
    std::fprintf(stderr, "relauncher: unable to start %s: %s\n", executable.c_str(), qPrintable(reason));
    return 1;
}
