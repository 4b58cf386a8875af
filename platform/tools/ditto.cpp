// Stand-in for the system's ditto: copies one item the way ditto does (a folder's contents
// into the destination, keeping permissions, times and symbolic links). Resource forks do
// not exist here, so "-rsrcFork" asks for nothing more.

#include "platform/FileSystem.h"

#include <QStringList>
#include <cstdio>

using namespace zuno::platform;

int main(int argc, char **argv)
{
    QStringList operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (!optionsEnded && arg == QLatin1String("--"))
            optionsEnded = true;
        else if (optionsEnded || !arg.startsWith(QLatin1Char('-')))
            operands << arg;
        else if (arg != QLatin1String("-rsrcFork")) {
            std::fprintf(stderr, "ditto: unknown option %s\n", argv[i]);
            return 1;
        }
    }
    if (operands.size() != 2) {
        std::fprintf(stderr, "usage: ditto [-rsrcFork] [--] source destination\n");
        return 1;
    }
    zuno::ZUNOError error;
    if (!copyItemTree(operands[0], operands[1], &error)) {
        std::fprintf(stderr, "ditto: %s\n", error.localizedDescription().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
