#include "platform/Buses.h"
#include "platform/Injectable.h"
#include "platform/ScreenReader.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace zuno::platform {

namespace {

// The question is asked on the main thread while a window waits for its answer; a desktop
// whose accessibility bus does not answer at once counts as one without a screen reader.
const int kA11yTimeoutMs = 200;

// The accessibility bus launcher of the desktop (at-spi) publishes whether a screen reader
// runs as a property of its status interface.
class DesktopScreenReader : public ScreenReader {
public:
    bool isActive() const override
    {
        QDBusConnection bus = sessionBus();
        if (!bus.isConnected())
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("ScreenReaderEnabled");
        // Asking must not start the accessibility bus on a desktop that does not run it.
        get.setAutoStartService(false);
        const QDBusMessage reply = bus.call(get, QDBus::Block, kA11yTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
        return value.typeId() == QMetaType::Bool && value.toBool();
    }
};

} // namespace

ScreenReader &ScreenReader::instance()
{
    return Injectable<ScreenReader, DesktopScreenReader>::instance();
}

void ScreenReader::install(ScreenReader *source)
{
    Injectable<ScreenReader, DesktopScreenReader>::install(source);
}

bool screenReaderActive()
{
    return ScreenReader::instance().isActive();
}

} // namespace zuno::platform
