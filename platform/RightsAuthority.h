#pragma once
// The authority that decides whether this process holds a named right now (on this system
// polkitd, asked over the system bus about the right's action).

#include <QString>

namespace zuno::platform {

// What the authority answered to one check.
struct RightsAnswer {
    bool reached = false;    // the authority answered at all
    bool authorized = false; // the right is held
    bool challenge = false;  // it would be held once the user authenticated
    bool dismissed = false;  // the user dismissed the authentication
};

namespace RightsAuthority {

// The authorization status of an answer: success when authorized, errAuthorizationCanceled
// when dismissed, errAuthorizationInteractionNotAllowed for a challenge,
// errAuthorizationDenied when refused, errAuthorizationInternal when the authority did not
// answer.
int statusForAnswer(const RightsAnswer &answer);

// Asks whether this process holds right; with allowInteraction the authority may ask the user
// to authenticate first. A status as above.
int checkRight(const QString &right, bool allowInteraction);

} // namespace RightsAuthority

} // namespace zuno::platform
