// Stand-in for the system's ditto: "-c" archives a folder as a cpio payload ("-z" with
// gzip), "-x" extracts one into a folder it makes, and without either (or with
// "-rsrcFork": resource forks do not exist here) it copies a folder's contents or a file.

#include "packaging/format/CpioPayload.h"
#include "platform/FileSystem.h"
#include "standins/StandInMessages.h"

#include <QStringList>

using namespace zuno;
using namespace zuno::packaging;
using namespace zuno::platform::standin;

namespace {

const char *const kTool = "ditto";
const char *const kUsage = "ditto [-c [-z] | -x [-z] | -rsrcFork] <source> <destination>";

struct Options {
    bool create = false;
    bool extract = false;
    bool gzip = false;
    QStringList operands;
};

// Letters may come joined ("-cz") or apart ("-c", "-z"); after "--" every argument is an
// operand. false with the option that is not supported.
bool parse(const QStringList &args, Options *options, QString *unsupported)
{
    bool optionsEnded = false;
    for (const QString &arg : args) {
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg == QLatin1String("-rsrcFork"))
            continue;
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg.size() < 2) {
            options->operands << arg;
            continue;
        }
        for (const QChar letter : arg.mid(1)) {
            if (letter == u'c') {
                options->create = true;
            } else if (letter == u'x') {
                options->extract = true;
            } else if (letter == u'z') {
                options->gzip = true;
            } else {
                *unsupported = arg;
                return false;
            }
        }
    }
    return true;
}

bool run(const Options &options, ZUNOError *error)
{
    const QString &source = options.operands[0];
    const QString &destination = options.operands[1];
    if (options.create)
        return CpioPayload::write(source, destination, options.gzip, error);
    if (options.extract)
        return CpioPayload::extract(source, destination, error);
    return platform::copyItemTree(source, destination, error);
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    QString unsupported;
    if (!parse(arguments(argc, argv), &options, &unsupported))
        return fail(kTool, QStringLiteral("unsupported option ") + unsupported);
    if (options.operands.size() != 2 || (options.create && options.extract) ||
        (options.gzip && !options.create && !options.extract))
        return usage(kUsage);
    ZUNOError error;
    return run(options, &error) ? 0 : fail(kTool, error.localizedDescription());
}
