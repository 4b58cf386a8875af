#pragma once
// Signs a flat package with an identity of the user's login keychain through productsign,
// and lists the identities to choose from. The catalog application's variant lists the
// identities' labels and logs no signing failure.

#include <QString>
#include <QStringList>
#include <memory>

namespace zuno::core {
class ZUNOFileManager;
}

namespace zuno::packaging {

class ZUNOPackageSigning {
public:
    enum class Variant { Host, Catalog };

    explicit ZUNOPackageSigning(Variant variant = Variant::Host);

    // Whether productsign is there.
    bool canSignPackage() const;
    // Signs the package in place; a failure leaves it as it was, under its own name.
    bool signPackage(const QString &packagePath);
    // Appends the identity names of the login keychain and sorts the list, ignoring case;
    // false when the keychain cannot be searched.
    bool gatherCertificates();
    // Moves the package to "<path>.unsigned", removing an earlier file of that name first,
    // and answers that path; moved says whether the move worked.
    QString renameToUnsignedFile(const QString &packagePath, bool *moved = nullptr);

    QString identity() const { return m_identity; }
    void setIdentity(const QString &identity) { m_identity = identity; }
    std::shared_ptr<core::ZUNOFileManager> fileManager() const { return m_fileManager; }
    void setFileManager(std::shared_ptr<core::ZUNOFileManager> manager)
    {
        m_fileManager = std::move(manager);
    }
    QStringList certificateIdentities() const { return m_certificateIdentities; }
    QString response() const { return m_response; }

private:
    QStringList productsignArguments(const QString &unsignedPath, const QString &packagePath) const;
    void restore(const QString &unsignedPath, const QString &packagePath);

    Variant m_variant;
    QString m_identity;
    std::shared_ptr<core::ZUNOFileManager> m_fileManager;
    QStringList m_certificateIdentities;
    QString m_response;
};

} // namespace zuno::packaging
