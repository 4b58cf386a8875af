#pragma once
// What the credential sheet asks of its host: the check of the credentials, and hearing of
// its outcome. The sheet uses the synchronous check when the delegate implements it, else
// the background one; implementsAuthenticate() and implementsAuthenticateInBackground() say
// which. Not owned by the sheet.

#include "platform/ZUNOError.h"

#include <QString>

namespace zuno::core {

class ZUNOAuthenticationWindowController;

class ZUNOAuthenticationWindowDelegate {
public:
    virtual ~ZUNOAuthenticationWindowDelegate() = default;

    virtual bool implementsAuthenticate() const { return false; }
    virtual bool implementsAuthenticateInBackground() const { return false; }

    // The synchronous check, on a thread of its own: true when the credentials hold, else
    // false and, when it can say why, an error. host is null for the local sheet.
    virtual bool authenticate(ZUNOAuthenticationWindowController & /*controller*/, const QString & /*host*/,
                              const QString & /*username*/, const QString & /*password*/,
                              ZUNOError * /*error*/)
    {
        return false;
    }
    // Starts a check on the main thread; its end is reported by
    // controller.updateStatusAndClose(), from any thread.
    virtual void authenticateInBackground(ZUNOAuthenticationWindowController & /*controller*/,
                                          const QString & /*host*/, const QString & /*username*/,
                                          const QString & /*password*/)
    {
    }

    // On the main thread: after a successful check once the sheet has closed, after a failed
    // check (the sheet stays open), after Cancel (the sheet has closed).
    virtual void authSucceeded(ZUNOAuthenticationWindowController &controller) = 0;
    virtual void authFailed(ZUNOAuthenticationWindowController &controller) = 0;
    virtual void authCanceled(ZUNOAuthenticationWindowController &controller) = 0;
};

} // namespace zuno::core
