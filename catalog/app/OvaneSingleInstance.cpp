#include "catalog/app/OvaneSingleInstance.h"

#include "catalog/sdk/AppServices.h"
#include "platform/RunLoop.h"

namespace ovane {

namespace {

const QString kOvaneService = QStringLiteral("com.zunosoftware.ovane");
const QString kOvanePath = QStringLiteral("/com/zunosoftware/ovane");
const QString kOvaneInterface = QStringLiteral("com.zunosoftware.ovane.Application");

// The exported object: its public slots are the interface's methods. Each answers at once and
// passes the request on through the event loop, so a caller never waits for what the
// application does with it (a dialog, the launch still under way).
class OvaneApplicationObject : public QObject {
    Q_OBJECT
public:
    explicit OvaneApplicationObject(OvaneSingleInstance *owner) : QObject(owner), m_owner(owner) {}

public slots:
    void Activate()
    {
        zuno::platform::RunLoop::post(m_owner, [owner = m_owner] { emit owner->activateRequested(); });
    }
    void OpenURL(const QString &link)
    {
        if (!OvaneSingleInstance::isOvaneLink(link)) {
            AppServices::log(QStringLiteral("Ignoring a link that is not an ovane link: %1").arg(link));
            return;
        }
        zuno::platform::RunLoop::post(m_owner,
                                      [owner = m_owner, link] { emit owner->openUrlRequested(link); });
    }

private:
    OvaneSingleInstance *m_owner;
};

} // namespace

OvaneSingleInstance::OvaneSingleInstance(QObject *parent)
    : QObject(parent), m_instance(kOvaneService, kOvanePath, kOvaneInterface),
      m_exported(new OvaneApplicationObject(this))
{
}

OvaneSingleInstance::Claim OvaneSingleInstance::claim(const QString &link, QString *errorMessage)
{
    if (isOvaneLink(link))
        return m_instance.claim(m_exported, QStringLiteral("OpenURL"), {link}, errorMessage);
    return m_instance.claim(m_exported, QStringLiteral("Activate"), {}, errorMessage);
}

QString OvaneSingleInstance::objectPath()
{
    return kOvanePath;
}

bool OvaneSingleInstance::isOvaneLink(const QString &link)
{
    return link.startsWith(QLatin1String("ovane:"), Qt::CaseInsensitive);
}

} // namespace ovane

#include "OvaneSingleInstance.moc"
