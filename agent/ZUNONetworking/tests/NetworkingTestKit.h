/*
 * Counts completions, keeps the percentages in order of arrival, and answers the credential
 * question from a field that the test fills beforehand.
 */
#pragma once
// What the HTTP client's tests share: a delegate that records its calls.

#include "agent/ZUNONetworking/ZUNOHTTPRequestDelegate.h"

#include <QList>

namespace zuno::agent::testkit {

class RecordingDelegate : public ZUNOHTTPRequestDelegate {
public:
    void notifyCompletedForRequest(ZUNOHTTPRequest &) override { ++completions; }
    void notifyProgress(double percent, ZUNOHTTPRequest &) override { progress.append(percent); }
    std::optional<ZUNOURLCredential> credentialNeededForServerRequest(ZUNOHTTPRequest &,
                                                                      const QString &address) override
    {
        askedFor = address;
        return identity;
    }

    int completions = 0;
    QList<double> progress;
    QString askedFor;
    // Left empty, the delegate has no client identity to give; set it before the run that needs
    // one.
    std::optional<ZUNOURLCredential> identity;
};

} // namespace zuno::agent::testkit
