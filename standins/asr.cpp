// Stand-in for the system's asr: "--imagescan <image>" reads the whole folder image
// (packaging/format/FolderImage.h) and reports it as scanned for restore; the image itself
// is left as it is.

#include "packaging/format/FolderImage.h"
#include "standins/StandInMessages.h"

#include <cstdio>

using namespace zuno;
using namespace zuno::platform::standin;

int main(int argc, char **argv)
{
    const QStringList args = arguments(argc, argv);
    if (args.size() != 2 || args[0] != QLatin1String("--imagescan"))
        return usage("asr --imagescan <image>");
    ZUNOError error;
    if (!packaging::FolderImage::scan(args[1], &error)) {
        std::fprintf(stderr, "asr: Unable to scan image: %s\n",
                     error.localizedDescription().toLocal8Bit().constData());
        return 1;
    }
    std::printf("Block checksum: ....10....20....30....40....50....60....70....80....90....100\n");
    std::printf("asr: Successfully scanned image \"%s\"\n", args[1].toLocal8Bit().constData());
    return 0;
}
