#pragma once
// One document fetched by an HTTP GET on the calling thread, with a network access manager
// and an event loop of its own (the thread's other events run meanwhile), for callers that
// want the body and nothing else of HTTP. Each caller says how the wait is bounded, whether
// the process-wide certificate switch counts and what a failure says.

#include "core/ZUNOURLErrors.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace zuno::core::ZUNOHttpGet {

struct Options {
    // Qt's transfer time-out, in real time: the fetch fails when no data moves for this long.
    // 0: none.
    int transferTimeoutMs = 0;
    // One deadline for the whole fetch on platform::Clock, so that a server that sends a byte
    // now and then cannot hold the caller longer; a fetch it ends fails with "The request
    // timed out.". 0: none.
    int deadlineMs = 0;
    // Whether an untrusted server certificate is accepted when the process-wide switch
    // (NSURLRequestWithIgnoreSSL) allows the host; otherwise it is refused.
    bool certificateSwitch = false;
    // Whether the start of the body of an HTTP error (bodyExcerpt), when it has one, is the
    // failure's text in place of Qt's description of the error.
    bool errorBodyAsFailure = false;
    // The largest body kept in memory: a longer one ends the fetch, which fails with
    // "resource exceeds maximum size".
    qint64 maximumBodyBytes = ZUNOURLErrors::MaxResponseDataSize;
};

// The body of the document ("" when it is empty); on failure a null array and *failure says why.
QByteArray get(const QUrl &url, const Options &options, QString *failure);

// The start of a body as text for a failure or a trace: at most 512 bytes, cut between two
// characters, with "..." where it was cut.
QString bodyExcerpt(const QByteArray &body);

} // namespace zuno::core::ZUNOHttpGet
