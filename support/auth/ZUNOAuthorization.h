#pragma once
// One authorization reference: rights asked for with or without a user name and password, a
// 32-byte external form for another process, a coded form, running a tool as root, defining
// a right and installing a privileged helper job.
//
// Each reference has a privilege session of its own, so one object's password or rights never
// serve another. Objects of one process made from the same external form share the
// reference. A form from another process is accepted, but carries no rights: its new
// reference starts with nothing granted (root rights travel with the process credentials).
// Nothing lingers when the last object of a reference goes: its session forgets the password.

#include "platform/PrivilegeBackend.h"
#include "platform/SecretBytes.h"
#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

namespace zuno::support {

class ZUNOAuthorizationRight;
class ZUNOAuthorizationReference;

// Flags of a rights request, with the values the system gives them.
enum AuthorizationFlags : quint32 {
    kAuthorizationFlagDefaults = 0,
    kAuthorizationFlagInteractionAllowed = 1,
    kAuthorizationFlagExtendRights = 2,
    kAuthorizationFlagPartialRights = 4,
    kAuthorizationFlagDestroyRights = 8,
    kAuthorizationFlagPreAuthorize = 16,
};

// The domains of a helper job: the system's (run as root) and the user's own.
inline const QString kSMDomainSystemLaunchd = QStringLiteral("kSMDomainSystemLaunchd");
inline const QString kSMDomainUserLaunchd = QStringLiteral("kSMDomainUserLaunchd");

constexpr int ZUNOExternalFormLength = 32;
inline const QString ZUNOExternalFormKey = QStringLiteral("externalForm");

class ZUNOAuthorization {
public:
    // A fresh reference; an object without one when the random source fails.
    ZUNOAuthorization();
    ~ZUNOAuthorization();
    ZUNOAuthorization(const ZUNOAuthorization &) = delete;
    ZUNOAuthorization &operator=(const ZUNOAuthorization &) = delete;

    // An object for the external form in the first 32 bytes of data; null for shorter data.
    static std::unique_ptr<ZUNOAuthorization> authorizationFromData(const QByteArray &data);

    // The coded form: {"externalForm": the 32 bytes}; empty for an object without a reference.
    static bool supportsSecureCoding() { return true; }
    QVariantMap encode() const;
    // An object for the data under "externalForm"; without a reference when that is missing,
    // not data, or too short.
    static std::unique_ptr<ZUNOAuthorization> decode(const QVariantMap &coded);
    // The coded form as property-list bytes, and back.
    QByteArray encodedData() const;
    static std::unique_ptr<ZUNOAuthorization> decodeData(const QByteArray &data);

    // The 32-byte external form; empty for an object without a reference.
    QByteArray externalRef() const;

    // The flags of a request for one right: extend rights always, interaction when prompting,
    // preauthorize when asked.
    static quint32 requestFlags(bool preauthorize, bool prompt);
    bool authorizeForRight(const ZUNOAuthorizationRight *right, bool preauthorize, bool prompt,
                           ZUNOError *error = nullptr);
    // The user name and password go with the request only when both are given (not null).
    bool authorizeForRight(const ZUNOAuthorizationRight *right, const QString &username,
                           const QString &password, bool preauthorize, bool prompt,
                           ZUNOError *error = nullptr);
    // The same with a password kept as secret bytes (UTF-8); nullptr for none.
    bool authorizeForRight(const ZUNOAuthorizationRight *right, const QString &username,
                           const platform::SecretBytes *password, bool preauthorize, bool prompt,
                           ZUNOError *error = nullptr);
    // Asks for every right of rights; a right already held is granted without asking again.
    // The administrator right goes to the session with the environment ("username",
    // "password"); every other right to the system's authority.
    bool authorizeForRights(const QStringList &rights, const QList<platform::AuthorizationItem> &environment,
                            quint32 flags, ZUNOError *error = nullptr);

    // Defines a right in the policy database as root and loads it back; null on failure.
    std::unique_ptr<ZUNOAuthorizationRight> createRightWithName(const QString &name,
                                                                const QVariantMap &definition,
                                                                const QString &description,
                                                                ZUNOError *error = nullptr);

    // Starts tool as root. With outPipe, *outPipe receives a two-way stream that is the tool's
    // standard input and output (the caller closes it); without, they are /dev/null.
    bool executeCommand(const QString &tool, const QStringList &args, int *outPipe,
                        ZUNOError *error = nullptr);

    // Installs the helper tool <helper folder>/<label> as a job of the domain: a null error on
    // success. The system domain needs the right to install helper tools.
    ZUNOError installDaemonHelperTool(const QString &label);
    ZUNOError installAgentHelperTool(const QString &label);
    ZUNOError installHelperTool(const QString &label, const QString &domain);

private:
    explicit ZUNOAuthorization(std::shared_ptr<ZUNOAuthorizationReference> reference);

    std::shared_ptr<ZUNOAuthorizationReference> m_reference;
};

} // namespace zuno::support
