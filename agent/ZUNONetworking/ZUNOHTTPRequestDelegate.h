#pragma once
// Hears of a request's progress and end, and gives a client identity; every method is
// optional. Called on the thread that runs the request.

#include "agent/ZUNONetworking/ZUNOURLCredential.h"

#include <optional>

namespace zuno::agent {

class ZUNOHTTPRequest;

class ZUNOHTTPRequestDelegate {
public:
    virtual ~ZUNOHTTPRequestDelegate() = default;
    // Once per run, after success or failure.
    virtual void notifyCompletedForRequest(ZUNOHTTPRequest &) {}
    // The percentage done after each chunk received or sent; -1.0 when the length is unknown.
    virtual void notifyProgress(double, ZUNOHTTPRequest &) {}
    // Asked before an https run starts when the request names an address for credentials.
    virtual std::optional<ZUNOURLCredential> credentialNeededForServerRequest(ZUNOHTTPRequest &,
                                                                              const QString &)
    {
        return std::nullopt;
    }
};

} // namespace zuno::agent
