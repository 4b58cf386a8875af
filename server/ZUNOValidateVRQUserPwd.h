#pragma once
// Checks a server address, user name and password before a host uses them: posts the
// configuration document's request with the credentials in the body and passes only when the
// answer shows that the user may add computers. The host hears the result through two
// optional callbacks, on the thread that started the check, from its event loop.
//
// One check at a time: a second start drops the first request, whose answer is then never
// reported. The host may drop this object inside a callback.

#include "server/ZUNOUrlAsync.h"

#include <functional>
#include <memory>

namespace zuno::server {

class ZUNOValidateVRQUserPwd : public ZUNOUrlAsynDelegate {
public:
    // Called with no error on success.
    using Succeeded = std::function<void()>;
    // Called with the error; none for the server's bad-credentials page.
    using Failed = std::function<void(const std::optional<ZUNOError> &error)>;

    ZUNOValidateVRQUserPwd();
    ~ZUNOValidateVRQUserPwd() override;

    void setNotifySucceeded(Succeeded succeeded) { m_notifySucceeded = std::move(succeeded); }
    void setNotifyFailed(Failed failed) { m_notifyFailed = std::move(failed); }
    QString vrqAddress() const { return m_vrqAddress; }
    void setVrqAddress(const QString &address) { m_vrqAddress = address; }
    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString shortVersion() const { return m_shortVersion; }
    void setShortVersion(const QString &version) { m_shortVersion = version; }
    bool allowInvalidCertificate() const { return m_allowInvalidCertificate; }
    void setAllowInvalidCertificate(bool allow) { m_allowInvalidCertificate = allow; }
    // The request under way; null when none.
    ZUNOUrlAsync *urlAsync() const { return m_urlAsync.get(); }

    void startValidate();

    void urlAsyncCompleted(const QByteArray &data) override;
    void urlAsyncError(const std::optional<ZUNOError> &error) override;

private:
    void failWith(const QString &key);

    struct LaterDeleter {
        void operator()(ZUNOUrlAsync *request) const;
    };

    Succeeded m_notifySucceeded;
    Failed m_notifyFailed;
    QString m_vrqAddress;
    QString m_username;
    QString m_password;
    QString m_shortVersion;
    bool m_allowInvalidCertificate = false;
    std::unique_ptr<ZUNOUrlAsync, LaterDeleter> m_urlAsync;
};

} // namespace zuno::server
