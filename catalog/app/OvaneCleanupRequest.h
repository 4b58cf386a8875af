#pragma once
// The request that tells the catalog server Ovane is quitting, so that it can drop what it
// kept for this computer. Sent while quitting: it must leave before the process ends, so the
// caller waits for it, briefly.

#include <QString>

namespace ovane {

// The transfer time-out of the request, in real milliseconds (not on the platform clock).
inline constexpr int CleanupTransferTimeoutMs = 2000;

// GET resourceUrl + "/" (unless it ends with one) + "cleanup?uuid=" + uuid, with a transfer
// time-out of transferTimeoutMs and an untrusted certificate accepted as the web view accepts
// it (CertificatePolicy). Runs a local event loop until the request has finished or waitMs
// have passed on the platform clock. Nothing for an empty resourceUrl. Answers whether it
// finished (an answer of any status, or a failure, in time): false when the wait ended it.
bool sendCleanupRequest(const QString &resourceUrl, const QString &uuid, int waitMs = 1000,
                        int transferTimeoutMs = CleanupTransferTimeoutMs);

} // namespace ovane
