// The restart goes to logind on the system bus, interactively: polkit decides, and may show
// the user an authentication dialog while logind holds our call.
#include "platform/ComputerRestart.h"

#include "platform/Buses.h"
#include "platform/linux/Login1.h"

namespace zuno::platform {

namespace {
// Long enough for a person to answer polkit's authentication dialog.
constexpr int kRestartAnswerMs = 120000;
} // namespace

QString requestComputerRestart()
{
    const QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return QStringLiteral("The system bus is not available: %1").arg(busFailure(bus));
    const QDBusMessage reply = login1::callManager(QStringLiteral("Reboot"), {true}, kRestartAnswerMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return QString();
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace zuno::platform
