#pragma once
// Trust settings of certificates in the system's three domains: the user's (0, the process's
// effective user), the administrator's (1, root's, for the whole host) and the system's (2,
// read-only). A certificate stored without a list of settings is trusted fully, as a root.
// The host's own CA store is never changed: trusting a CA for every program on the host stays
// the administrator's decision. docs/keychain-format.md describes the files.

#include "platform/KeychainBackend.h"
#include "platform/SecurityObjects.h"

#include <QList>
#include <QVariant>

namespace zuno::platform {

enum TrustSettingsDomain : int {
    TrustSettingsDomainUser = 0,
    TrustSettingsDomainAdmin = 1,
    TrustSettingsDomainSystem = 2,
};

class TrustSettings {
public:
    virtual ~TrustSettings() = default;

    // Stores the settings of certificate in domain: trustSettings invalid (none) trusts it
    // fully, a list is kept as given. errSecDataNotModifiable for the system domain,
    // errSecInteractionNotAllowed for the administrator domain in a process that is not root
    // (nobody can be asked for the right), errSecParam for a null certificate or another domain.
    virtual KeychainResult setTrustSettings(const Certificate &certificate, int domain,
                                            const QVariant &trustSettings) = 0;
    // The certificates that domain trusts fully (no list of settings, or an empty one).
    virtual QList<Certificate> fullyTrusted(int domain) const = 0;

    // The process's trust settings: the files unless a test installed others.
    static TrustSettings &instance();
    // Not owned; nullptr restores the files.
    static void install(TrustSettings *settings);
};

// The settings in files: the administrator's "/Library/Application Support/ZUNO/
// TrustSettings.plist" (mapped; root's, mode 0644) and the user's
// "~/Library/Keychains/TrustSettings.plist" of the effective user's home folder (mapped; mode
// 0600). Changes are read-modify-writes under the file's sidecar lock. A file that another
// user could have written (a link, another owner, write access for group or others) is read
// as empty. The system domain trusts nothing beyond the host's CA store.
class FileTrustSettings : public TrustSettings {
public:
    KeychainResult setTrustSettings(const Certificate &certificate, int domain,
                                    const QVariant &trustSettings) override;
    QList<Certificate> fullyTrusted(int domain) const override;

    // The file of a domain; a null string for the system domain.
    static QString pathOfDomain(int domain);
};

// What the agent's own connections trust beside the host's CA store: the fully trusted
// certificates of the administrator domain and of the process user's domain.
QList<Certificate> trustedRoots();

} // namespace zuno::platform
