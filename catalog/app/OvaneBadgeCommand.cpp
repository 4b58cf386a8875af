#include "catalog/app/OvaneBadgeCommand.h"

#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneCatalogPreferences.h"

#include <cstdlib>
#include <cstring>

namespace ovane {

qint64 parseBadgeQuantity(const char *text)
{
    // strtoll stops at the limit for a number beyond the range (ERANGE) and gives 0 without
    // digits; white space is C's (the program never reads the locale's other spaces).
    return text ? std::strtoll(text, nullptr, 10) : 0;
}

std::optional<OvaneBadgeCommand> OvaneBadgeCommand::fromArguments(int argc, const char *const *argv)
{
    if (argc < 2 || !argv[1])
        return std::nullopt;
    OvaneBadgeCommand command;
    if (std::strcmp(argv[1], "-addBadgeQty") == 0)
        command.operation = Operation::Add;
    else if (std::strcmp(argv[1], "-setBadgeQty") == 0)
        command.operation = Operation::Set;
    else
        return std::nullopt;
    command.quantity = parseBadgeQuantity(argc > 2 ? argv[2] : nullptr);
    return command;
}

int OvaneBadgeCommand::run() const
{
    OvaneCatalogPreferences preferences;
    OvaneBadge badge(preferences);
    if (operation == Operation::Add)
        badge.addBadgeQty(quantity);
    else
        badge.setBadgeQty(quantity);
    return 0;
}

} // namespace ovane
