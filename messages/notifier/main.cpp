// Notivo: posts one notification for the user from its command line and reports a click on
// it to the rest of the system. Ends with status 0 in every case.

#include "messages/notifier/AppDelegate.h"
#include "platform/AppInfo.h"
#include "platform/RunLoop.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    // A run again as another user starts this very file, whatever folder that user is in.
    arguments[0] = zuno::platform::AppInfo::instance().executablePath();

    auto center = std::make_unique<zuno::platform::UserNotificationCenter>(QStringLiteral("Notivo"),
                                                                           QStringLiteral("notivo"));
    notivo::AppDelegate delegate(std::make_unique<notivo::NotificationService>(std::move(center), arguments),
                                 [](int status) { QCoreApplication::exit(status); });
    zuno::platform::RunLoop::post(&application, [&delegate] { delegate.applicationDidFinishLaunching(); });
    application.exec();
    return 0;
}
