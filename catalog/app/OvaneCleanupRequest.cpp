/*
 * Builds the cleanup address, fetches it while the caller waits, and reduces the outcome to
 * whether the request ended before its deadline.
 */
#include "catalog/app/OvaneCleanupRequest.h"

#include "core/ZUNOHttpGet.h"
#include "support/ZUNOUrlHelpers.h"

#include <QUrl>

namespace ovane {

namespace {
// What ZUNOHttpGet says of a fetch its deadline ended.
const QString kDeadlinePassed = QStringLiteral("The request timed out.");
} // namespace

bool sendCleanupRequest(const QString &resourceUrl, const QString &uuid, int waitMs, int transferTimeoutMs)
{
    if (resourceUrl.isEmpty())
        return false;
    // Encoding the uuid by itself keeps its characters from splitting the query: "a&b" is sent as
    // "a%26b".
    const QString address = zuno::support::ZUNOUrlHelpers::stringByAppendingUrlComponentNoUrlEncode(
        resourceUrl, QStringLiteral("cleanup?uuid=") + QString::fromLatin1(QUrl::toPercentEncoding(uuid)));

    zuno::core::ZUNOHttpGet::Options options;
    options.transferTimeoutMs = transferTimeoutMs;
    options.deadlineMs = waitMs;
    options.certificateSwitch = true;
    QString failure;
    const QByteArray body = zuno::core::ZUNOHttpGet::get(QUrl(address), options, &failure);
    // Failures such as a refused connection count as finished; the deadline is recognised only by
    // its exact text.
    return !body.isNull() || failure != kDeadlinePassed;
}

} // namespace ovane
