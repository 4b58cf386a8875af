#pragma once
// An access object of the keychain library: which programs or users may use a keychain or a
// key without being asked. The store records it; nothing on Linux enforces it.

#include "platform/KeychainStore.h"
#include "platform/ZUNOError.h"

#include <QStringList>
#include <memory>

namespace zuno::agent {

class ZUNOSecurityAccess {
public:
    explicit ZUNOSecurityAccess(const platform::KeychainAccess &reference) : m_reference(reference) {}

    // Trusts the programs at paths, in order, under descriptor; none and the status's error
    // (-50 for a path that is not a program) at the first path that fails.
    static std::shared_ptr<ZUNOSecurityAccess> accessForApplicationsAtPaths(const QStringList &paths,
                                                                            const QString &descriptor,
                                                                            ZUNOError *error = nullptr);
    // Owned by user 0 and group 0, owner type 1, any operation allowed.
    static std::shared_ptr<ZUNOSecurityAccess> accessForOnlyRoot(ZUNOError *error = nullptr);

    platform::KeychainAccess reference() const { return m_reference; }
    void setReference(const platform::KeychainAccess &reference) { m_reference = reference; }

private:
    platform::KeychainAccess m_reference;
};

} // namespace zuno::agent
