#pragma once
// The platform's URL loading errors for what Qt Network reports: one mapping for every HTTP
// client of ours (the server client and the agent's), so that the same failure carries the
// same code whoever made the request.

#include "platform/ZUNOError.h"

#include <QList>
#include <QString>

class QNetworkReply;
class QSslError;

namespace zuno::core {

// The domain of the platform's URL loading errors.
inline const QString NSURLErrorDomain = QStringLiteral("NSURLErrorDomain");

namespace ZUNOURLErrors {

// The largest answer an HTTP client of ours keeps in memory: a longer one fails with
// DataLengthExceedsMaximum (a download into a file is not bounded).
constexpr qint64 MaxResponseDataSize = 64 * 1024 * 1024;
constexpr qint64 DataLengthExceedsMaximum = -1103;
inline const QString DataLengthExceedsMaximumText = QStringLiteral("resource exceeds maximum size");

// A request that ran out of its time: Qt's idle time-out, or an answer kept in memory that did
// not come whole within the request's time-out.
constexpr qint64 TimedOut = -1001;
inline const QString TimedOutText = QStringLiteral("The request timed out.");

// A connection that ended before its answer was whole: the code, Qt's words for it, and the
// error that carries both in NSURLErrorDomain.
constexpr qint64 NetworkConnectionLost = -1005;
inline const QString NetworkConnectionLostText = QStringLiteral("Connection closed");
ZUNOError connectionLost();

// The code of a reply that failed: -1001 time-out, -1003 host not found, -1004 connection
// refused, -1005 connection lost, -1007 too many redirects, -1002 unsupported URL, -999
// cancelled, -1200 secure connection failed; -1 for anything else. Qt ends a transfer that
// stayed idle too long as cancelled, so a cancel counts as the time-out unless the client
// aborted the reply itself (abortedByUs). A handshake that failed because the client refused
// the server's certificate (refusedCertificate: the problems it refused) gets the code of the
// first kind of problem found: -1201 expired, -1204 not yet valid, -1203 unknown issuer, else
// -1202 untrusted.
qint64 codeOfReply(const QNetworkReply &reply, const QList<QSslError> &refusedCertificate, bool abortedByUs);

// A 206 answer whose Content-Range does not start at the offset its request asked for (the start
// of the request's "Range: bytes=N-", 0 when it asked none), or that names no single range: its
// body belongs elsewhere in the file than where it would go. Never for another status, nor for a
// request that asked a range of another form (a suffix, several ranges), which our clients never
// do. Such an answer fails with BadServerResponse (rangeNotAsked) before any of its body is kept.
constexpr qint64 BadServerResponse = -1011;
bool rangeDiffersFromAsked(const QNetworkReply &reply);
ZUNOError rangeNotAsked(const QNetworkReply &reply);

// A download whose file did not take what came (a full disk, at a write or at its close): the
// code, and the error that names the file and the reason. The file goes, as one that does not
// hold the whole body.
constexpr qint64 CannotWriteToFile = -3003;
ZUNOError cannotWriteToFile(const QString &path, const QString &reason);
// The same for a download file that refused a write, its sync or its close (the POSIX error of
// platform/OutputFile.h): the reason is the error's own.
ZUNOError cannotWriteToFile(const QString &path, const ZUNOError &fileError);

// Whether an HTTP answer that Qt ended as whole (without an error, or with its status's own)
// brought received body bytes (of this answer alone, without those of a redirection or a part
// kept from before a resume) other than it announced: its Content-Length, or for a 206
// without one the length of the range of its Content-Range. Qt does not always report a
// connection closed before the announced end, so such an answer is a lost connection
// (connectionLost). An answer is never cut short that announces no length (a chunked body,
// whose cut Qt does report), none of the body it hands on (a compressed body that Qt asked
// for and decompressed) or has no body (to a HEAD, a 1xx, 204 or 304).
bool bodyLengthDiffers(const QNetworkReply &reply, qint64 received);

} // namespace ZUNOURLErrors
} // namespace zuno::core
