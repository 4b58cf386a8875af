#pragma once
// Ovane's answer to "may this secure connection go on although the server's certificate is
// not trusted": yes exactly while the main catalog plug-in is selected, the client preference
// allowInvalidCertificate is true and the host is vrq_url's host (letter case aside, never by
// suffix). Installed into the core's certificate hook at launch; every web view and every
// network reply of the application asks it. Each accepted host is logged as a warning.

#include <QString>
#include <memory>

namespace ovane {

class OvaneClientPreferences;

namespace CertificatePolicy {

// The decision itself, from its three inputs.
bool allows(const QString &currentPluginIdentifier, bool allowInvalidCertificate, const QString &vrqURL,
            const QString &host);

// The decision over the controller's current plug-in and these preferences, computed afresh at
// each question, from any thread; the preferences are only read.
bool allowsForHost(const OvaneClientPreferences &preferences, const QString &host);

// Installs allowsForHost into the core hook for the rest of the run (the preferences are kept).
void install(std::shared_ptr<const OvaneClientPreferences> preferences);

} // namespace CertificatePolicy

} // namespace ovane
