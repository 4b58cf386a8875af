#pragma once
// Ovane's badge command line: started with "-addBadgeQty N" or "-setBadgeQty N" as its first
// argument (exactly so, case and all), the program changes the Dock badge's count and ends
// with status 0, without a window and without a display; arguments after N are ignored.
// Any other start is the windowed application's.

#include <QtGlobal>
#include <optional>

namespace ovane {

// N read as strtoll reads a decimal number: white space skipped, an optional sign, the
// digits up to the first other character; 0 without digits (or without a text), the nearest
// 64-bit limit for a number beyond them.
qint64 parseBadgeQuantity(const char *text);

struct OvaneBadgeCommand {
    enum class Operation { Add, Set };
    Operation operation = Operation::Set;
    qint64 quantity = 0;

    // The command of the program's arguments; nothing for the windowed application.
    static std::optional<OvaneBadgeCommand> fromArguments(int argc, const char *const *argv);
    // Changes the badge and answers the exit status, always 0 (a count that cannot be stored
    // goes to the application log). Needs a QCoreApplication, and no more.
    int run() const;
};

} // namespace ovane
