// Stand-in for the system's mkbom: writes the bill of materials of a folder.

#include "packaging/format/BomWriter.h"
#include "standins/StandInMessages.h"

#include <QFileInfo>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::platform::standin;

int main(int argc, char **argv)
{
    const char *const tool = "mkbom";
    const QStringList args = arguments(argc, argv);
    if (args.size() != 2 || args[0].startsWith(QLatin1Char('-')))
        return usage("mkbom <folder> <bom>");
    const QFileInfo folder(args[0]);
    if (!folder.exists())
        return fail(tool, args[0] + QStringLiteral(": No such file or directory"));
    if (!folder.isDir())
        return fail(tool, args[0] + QStringLiteral(": Not a directory"));
    ZUNOError error;
    return BomWriter::write(args[0], args[1], &error) ? 0 : fail(tool, error.localizedDescription());
}
