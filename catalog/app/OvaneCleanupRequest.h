#pragma once
// The request that tells the catalog server Ovane is quitting, so that it can drop what it
// kept for this computer. Sent while quitting: it must leave before the process ends, so the
// caller waits for it, briefly.

#include <QString>

namespace ovane {

// GET resourceUrl + "/" (unless it ends with one) + "cleanup?uuid=" + uuid, with a transfer
// time-out of 2000 ms and an untrusted certificate accepted as the web view accepts it
// (CertificatePolicy). Runs a local event loop until the request has finished or waitMs have
// passed on the platform clock. Nothing for an empty resourceUrl. Answers whether it finished
// (an answer of any status, or a failure, in time).
bool sendCleanupRequest(const QString &resourceUrl, const QString &uuid, int waitMs = 1000);

} // namespace ovane
