#include "core/NSURLRequestWithIgnoreSSL.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace zuno::core::NSURLRequestWithIgnoreSSL {

namespace {
// Read by the HTTP layer on its own threads.
std::atomic<bool> g_allowInvalidCert{false};

using HostDecision = std::function<bool(const QString &host)>;
std::mutex g_decisionMutex;
std::shared_ptr<const HostDecision> g_hostDecision;

std::shared_ptr<const HostDecision> hostDecision()
{
    const std::lock_guard lock(g_decisionMutex);
    return g_hostDecision;
}
} // namespace

bool allowInvalidCert()
{
    return g_allowInvalidCert.load();
}

void setAllowInvalidCert(bool allow)
{
    g_allowInvalidCert.store(allow);
}

bool allowsAnyHTTPSCertificateForHost(const QString &host)
{
    if (const std::shared_ptr<const HostDecision> decision = hostDecision())
        return (*decision)(host);
    return allowInvalidCert();
}

void setHostDecision(std::function<bool(const QString &host)> decision)
{
    auto installed = decision ? std::make_shared<const HostDecision>(std::move(decision)) : nullptr;
    const std::lock_guard lock(g_decisionMutex);
    g_hostDecision = std::move(installed);
}

} // namespace zuno::core::NSURLRequestWithIgnoreSSL
