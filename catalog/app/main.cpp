// Ovane: the badge command line, else the windowed catalog application.
#include "catalog/app/OvaneBadgeCommand.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    if (const auto command = ovane::OvaneBadgeCommand::fromArguments(argc, argv)) {
        // No window and no display: the agent runs this outside any graphical session.
        QCoreApplication application(argc, argv);
        return command->run();
    }
    std::fputs("Ovane: the windowed catalog application is not built yet.\n", stderr);
    return 1;
}
