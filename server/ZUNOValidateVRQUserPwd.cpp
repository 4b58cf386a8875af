#include "server/ZUNOValidateVRQUserPwd.h"

#include "platform/Localized.h"
#include "server/ZUNOUrlBuilder.h"

namespace zuno::server {

// The request may be the one calling us: it goes once control is back in the event loop, and
// it never calls this object again.
void ZUNOValidateVRQUserPwd::LaterDeleter::operator()(ZUNOUrlAsync *request) const
{
    request->setDelegate(nullptr);
    request->deleteLater();
}

ZUNOValidateVRQUserPwd::ZUNOValidateVRQUserPwd() = default;

ZUNOValidateVRQUserPwd::~ZUNOValidateVRQUserPwd() = default;

void ZUNOValidateVRQUserPwd::startValidate()
{
    ZUNORequestInfo info = ZUNORequestInfo::initWithUrl(QUrl(m_vrqAddress));
    info.source = QStringLiteral("kesmar");
    info.version = m_shortVersion;
    info.username = m_username;
    info.password = m_password;
    info.skipComputers = true;
    const QUrl url = ZUNOUrlBuilder().brenicUrl(info);

    // The credentials travel in the body, never in the target.
    const QString port = url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString();
    const QUrl target(url.scheme() + QStringLiteral("://") + url.host() + port + url.path());

    m_urlAsync.reset(new ZUNOUrlAsync);
    m_urlAsync->setUrl(target);
    m_urlAsync->setBody(url.query(QUrl::FullyEncoded).toUtf8());
    m_urlAsync->setAllowInvalidCert(m_allowInvalidCertificate);
    m_urlAsync->setDelegate(this);
    m_urlAsync->startAsyncUrlPost();
}

void ZUNOValidateVRQUserPwd::urlAsyncCompleted(const QByteArray &data)
{
    const QString text = ZUNOUrlAsync::convertDataToString(data);
    if (text.isEmpty()) {
        failWith(QStringLiteral("Kesmar could not contact the VRQ"));
        return;
    }
    if (!text.contains(QLatin1String("<privilege>Add Hardware</privilege>"))) {
        failWith(QStringLiteral("The user does not have privileges to add computers to the database."));
        return;
    }
    m_urlAsync.reset();
    // Copied first: the host may drop this object, and its callbacks, inside the call.
    const Succeeded notify = m_notifySucceeded;
    if (notify)
        notify();
}

void ZUNOValidateVRQUserPwd::urlAsyncError(const std::optional<ZUNOError> &error)
{
    // error may belong to the request dropped here; notify may drop this object.
    const std::optional<ZUNOError> reported = error;
    const Failed notify = m_notifyFailed;
    m_urlAsync.reset();
    if (notify)
        notify(reported);
}

void ZUNOValidateVRQUserPwd::failWith(const QString &key)
{
    urlAsyncError(
        ZUNOError::withMessage(ZUNOKesmarErrorDomain, ZUNOKesmarErrorCode, platform::localized(key)));
}

} // namespace zuno::server
