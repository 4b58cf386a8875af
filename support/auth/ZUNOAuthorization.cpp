#include "support/auth/ZUNOAuthorization.h"

#include "platform/PropertyList.h"
#include "platform/RandomBytes.h"
#include "platform/RightsAuthority.h"
#include "platform/RightsDatabase.h"
#include "support/auth/HelperJob.h"
#include "support/auth/ZUNOAuthorizationErrors.h"
#include "support/auth/ZUNOAuthorizationRight.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <mutex>

namespace zuno::support {

using platform::PrivilegeBackend;

// The reference behind one or more objects: its external form, its own privilege session and
// the rights granted to it so far.
class ZUNOAuthorizationReference {
public:
    explicit ZUNOAuthorizationReference(const QByteArray &externalForm)
        : m_externalForm(externalForm), m_session(PrivilegeBackend::instance().newSession())
    {
    }
    ~ZUNOAuthorizationReference();

    QByteArray externalForm() const { return m_externalForm; }
    PrivilegeBackend &session() const { return *m_session; }

    bool holds(const QString &right) const
    {
        std::lock_guard lock(m_mutex);
        return m_granted.contains(right);
    }

    int copyRights(const QStringList &rights, const QList<platform::AuthorizationItem> &environment,
                   quint32 flags)
    {
        for (const QString &right : rights) {
            const int status = copyRight(right, environment, flags);
            if (status == platform::errAuthorizationSuccess && !(flags & kAuthorizationFlagDestroyRights))
                grant(right);
            if (status != platform::errAuthorizationSuccess && !(flags & kAuthorizationFlagPartialRights))
                return status;
        }
        return platform::errAuthorizationSuccess;
    }

private:
    int copyRight(const QString &right, const QList<platform::AuthorizationItem> &environment, quint32 flags)
    {
        if (right.isEmpty())
            return platform::errAuthorizationInvalidSet;
        if (holds(right))
            return platform::errAuthorizationSuccess;
        if (!(flags & kAuthorizationFlagExtendRights))
            return platform::errAuthorizationDenied;
        const bool interaction = flags & kAuthorizationFlagInteractionAllowed;
        if (right == ZUNOExecuteWithPrivilegesRightName)
            return m_session->acquireAdminRight(environment, interaction);
        return platform::RightsAuthority::checkRight(right, interaction);
    }

    void grant(const QString &right)
    {
        std::lock_guard lock(m_mutex);
        m_granted.insert(right);
    }

    const QByteArray m_externalForm;
    const std::unique_ptr<PrivilegeBackend> m_session;
    // Used from whichever thread asks for rights.
    mutable std::mutex m_mutex;
    QSet<QString> m_granted;
};

namespace {

// The live references of this process by their external form. A process forked from this one
// inherits the table but none of the rights: it starts afresh.
struct Registry {
    std::mutex mutex;
    qint64 pid = 0;
    QHash<QByteArray, std::weak_ptr<ZUNOAuthorizationReference>> references;

    void belongToThisProcess()
    {
        const qint64 current = QCoreApplication::applicationPid();
        if (pid == current)
            return;
        references.clear();
        pid = current;
    }
};

Registry &registry()
{
    static Registry table;
    return table;
}

} // namespace

ZUNOAuthorizationReference::~ZUNOAuthorizationReference()
{
    m_session->forget();
    Registry &table = registry();
    std::lock_guard lock(table.mutex);
    const auto it = table.references.constFind(m_externalForm);
    if (it != table.references.constEnd() && it->expired())
        table.references.erase(it);
}

namespace {

// The live reference with this form, or a new one with nothing granted.
std::shared_ptr<ZUNOAuthorizationReference> referenceFor(const QByteArray &externalForm)
{
    Registry &table = registry();
    std::lock_guard lock(table.mutex);
    table.belongToThisProcess();
    std::weak_ptr<ZUNOAuthorizationReference> &entry = table.references[externalForm];
    std::shared_ptr<ZUNOAuthorizationReference> reference = entry.lock();
    if (!reference) {
        reference = std::make_shared<ZUNOAuthorizationReference>(externalForm);
        entry = reference;
    }
    return reference;
}

std::shared_ptr<ZUNOAuthorizationReference> referenceForData(const QByteArray &data)
{
    if (data.size() < ZUNOExternalFormLength)
        return nullptr;
    return referenceFor(data.left(ZUNOExternalFormLength));
}

// The request's environment: both items, or none unless both are given.
QList<platform::AuthorizationItem> environmentFor(const QString &username,
                                                  const platform::SecretBytes *password)
{
    if (username.isNull() || !password)
        return {};
    return {{QStringLiteral("username"), username.toUtf8()},
            {QStringLiteral("password"), QByteArray(password->data(), password->size())}};
}

} // namespace

ZUNOAuthorization::ZUNOAuthorization()
{
    const QByteArray form = platform::secureRandomBytes(ZUNOExternalFormLength);
    if (!form.isEmpty())
        m_reference = referenceFor(form);
}

ZUNOAuthorization::ZUNOAuthorization(std::shared_ptr<ZUNOAuthorizationReference> reference)
    : m_reference(std::move(reference))
{
}

ZUNOAuthorization::~ZUNOAuthorization() = default;

std::unique_ptr<ZUNOAuthorization> ZUNOAuthorization::authorizationFromData(const QByteArray &data)
{
    std::shared_ptr<ZUNOAuthorizationReference> reference = referenceForData(data);
    if (!reference)
        return nullptr;
    return std::unique_ptr<ZUNOAuthorization>(new ZUNOAuthorization(std::move(reference)));
}

QVariantMap ZUNOAuthorization::encode() const
{
    if (!m_reference)
        return {};
    return {{ZUNOExternalFormKey, m_reference->externalForm()}};
}

std::unique_ptr<ZUNOAuthorization> ZUNOAuthorization::decode(const QVariantMap &coded)
{
    const QVariant form = coded.value(ZUNOExternalFormKey);
    std::shared_ptr<ZUNOAuthorizationReference> reference =
        form.typeId() == QMetaType::QByteArray ? referenceForData(form.toByteArray()) : nullptr;
    return std::unique_ptr<ZUNOAuthorization>(new ZUNOAuthorization(std::move(reference)));
}

QByteArray ZUNOAuthorization::encodedData() const
{
    return platform::propertyListToXml(encode());
}

std::unique_ptr<ZUNOAuthorization> ZUNOAuthorization::decodeData(const QByteArray &data)
{
    return decode(platform::propertyListFromData(data).toMap());
}

QByteArray ZUNOAuthorization::externalRef() const
{
    return m_reference ? m_reference->externalForm() : QByteArray();
}

quint32 ZUNOAuthorization::requestFlags(bool preauthorize, bool prompt)
{
    quint32 flags = kAuthorizationFlagExtendRights;
    if (prompt)
        flags |= kAuthorizationFlagInteractionAllowed;
    if (preauthorize)
        flags |= kAuthorizationFlagPreAuthorize;
    return flags;
}

bool ZUNOAuthorization::authorizeForRight(const ZUNOAuthorizationRight *right, bool preauthorize, bool prompt,
                                          ZUNOError *error)
{
    return authorizeForRight(right, QString(), nullptr, preauthorize, prompt, error);
}

bool ZUNOAuthorization::authorizeForRight(const ZUNOAuthorizationRight *right, const QString &username,
                                          const QString &password, bool preauthorize, bool prompt,
                                          ZUNOError *error)
{
    if (password.isNull())
        return authorizeForRight(right, username, nullptr, preauthorize, prompt, error);
    QByteArray utf8 = password.toUtf8();
    const platform::SecretBytes secret(utf8);
    platform::wipeBytes(utf8.data(), size_t(utf8.size()));
    return authorizeForRight(right, username, &secret, preauthorize, prompt, error);
}

bool ZUNOAuthorization::authorizeForRight(const ZUNOAuthorizationRight *right, const QString &username,
                                          const platform::SecretBytes *password, bool preauthorize,
                                          bool prompt, ZUNOError *error)
{
    // A missing right is an empty name, which no request accepts.
    const QStringList rights{right ? right->name() : QString()};
    QList<platform::AuthorizationItem> environment = environmentFor(username, password);
    const bool granted = authorizeForRights(rights, environment, requestFlags(preauthorize, prompt), error);
    platform::wipeAuthorizationItems(environment);
    return granted;
}

bool ZUNOAuthorization::authorizeForRights(const QStringList &rights,
                                           const QList<platform::AuthorizationItem> &environment,
                                           quint32 flags, ZUNOError *error)
{
    if (!m_reference) {
        setError(error, noReferenceError());
        return false;
    }
    const int status = m_reference->copyRights(rights, environment, flags);
    if (status == platform::errAuthorizationSuccess)
        return true;
    setError(error, osStatusError(status));
    return false;
}

std::unique_ptr<ZUNOAuthorizationRight> ZUNOAuthorization::createRightWithName(const QString &name,
                                                                               const QVariantMap &definition,
                                                                               const QString &description,
                                                                               ZUNOError *error)
{
    if (!m_reference) {
        setError(error, noReferenceError());
        return nullptr;
    }
    const int status =
        platform::RightsDatabase::setRightDefinition(name, definition, description, m_reference->session());
    if (status != platform::errAuthorizationSuccess) {
        setError(error, osStatusError(status));
        return nullptr;
    }
    return ZUNOAuthorizationRight::loadRightWithName(name, error);
}

bool ZUNOAuthorization::executeCommand(const QString &tool, const QStringList &args, int *outPipe,
                                       ZUNOError *error)
{
    if (!m_reference) {
        setError(error, noReferenceError());
        return false;
    }
    const int status = m_reference->session().executeWithPrivileges(tool, args, outPipe);
    if (status == platform::errAuthorizationSuccess)
        return true;
    setError(error,
             osStatusError(
                 status, QStringLiteral("Failed to run secure task '%1'").arg(args.join(QLatin1Char(' ')))));
    return false;
}

ZUNOError ZUNOAuthorization::installDaemonHelperTool(const QString &label)
{
    return installHelperTool(label, kSMDomainSystemLaunchd);
}

ZUNOError ZUNOAuthorization::installAgentHelperTool(const QString &label)
{
    return installHelperTool(label, kSMDomainUserLaunchd);
}

ZUNOError ZUNOAuthorization::installHelperTool(const QString &label, const QString &domain)
{
    if (!m_reference)
        return noReferenceError();
    if (domain == kSMDomainSystemLaunchd && !m_reference->holds(ZUNOInstallHelperToolRightName))
        return launchdError(kSMErrorAuthorizationFailure);
    return HelperJob::install(label, domain, m_reference->session());
}

} // namespace zuno::support
