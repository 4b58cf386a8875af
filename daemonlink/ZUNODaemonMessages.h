#pragma once
// The message format of the daemon link, the one definition for every program on it (the
// catalog application, the agent, the daemon and its stand-ins): the notification names,
// the keys of requests and responses with their values, the event names, the agent's answers
// and its rule on LocalUsername.
//
// A request is a dictionary of texts and numbers; a response is a copy of its request (so
// EntityType, EntityId, RequestType and LocalUsername stay) with ResponseType and the keys of
// that type added. Integers travel as 64-bit numbers; readers take any integer and numeric
// text (integerValue()).

#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zuno::daemonlink {

// The name under which the daemon vends its centre.
inline const QString CenterName = QStringLiteral("com.zunosoftware.zuno.zunonotificationcenter");
// Every post on the link: deliver immediately (1) and post to all sessions (2).
constexpr quint32 PostOptions = 3;

// Notification names.
inline const QString EventPrefix = QStringLiteral("com.zunosoftware.zuno.");
// The catalog application's requests to the daemon.
inline const QString DaemonRequestEventName = QStringLiteral("com.zunosoftware.zuno.zunoDaemonRequestEvent");
// The daemon's responses to the catalog application.
inline const QString DaemonResponseEventName =
    QStringLiteral("com.zunosoftware.zuno.zunoDaemonResponseEvent");
// The requests the daemon passes on to the agents.
inline const QString AgentRequestEventName = QStringLiteral("com.zunosoftware.zuno.zunoAgentRequestEvent");
// The agents' answers to the daemon.
inline const QString AgentResponseEventName = QStringLiteral("com.zunosoftware.zuno.zunoAgentResponseEvent");

// The callbacks that the clients register.
inline const QString HandleMessageFromZunoDaemonSelector = QStringLiteral("handleMessageFromZunoDaemon:");
inline const QString RequestFromZunoDaemonSelector = QStringLiteral("requestFromZunoDaemon:");

// Request keys.
inline const QString EntityTypeKey = QStringLiteral("EntityType");
inline const QString EntityIdKey = QStringLiteral("EntityId");
inline const QString RequestTypeKey = QStringLiteral("RequestType");
inline const QString LocalUsernameKey = QStringLiteral("LocalUsername");
inline const QString OvanePidKey = QStringLiteral("OvanePid");
inline const QString ProcessIdKey = QStringLiteral("ProcessId");
inline const QString CurrentlyInstalledKey = QStringLiteral("CurrentlyInstalled");
inline const QString UsernameKey = QStringLiteral("Username");
inline const QString VrqUrlKey = QStringLiteral("VrqUrl");
inline const QString AllowInvalidCertificateKey = QStringLiteral("AllowInvalidCertificate");

// Values of EntityType.
inline const QString PolicyEntity = QStringLiteral("policy");
inline const QString PatchEntity = QStringLiteral("patch");
inline const QString ConfigProfileEntity = QStringLiteral("configprofile");
inline const QString AppEntity = QStringLiteral("app");
inline const QString EBookEntity = QStringLiteral("eBook");
inline const QString GeneralEntity = QStringLiteral("general");

// Values of RequestType.
inline const QString TriggerPolicyRequest = QStringLiteral("TriggerPolicy");
inline const QString ApplyPatchRequest = QStringLiteral("ApplyPatch");
inline const QString KillRequest = QStringLiteral("Kill");
inline const QString ProcessProfileRequest = QStringLiteral("ProcessProfile");
inline const QString EnableUserLevelMdmRequest = QStringLiteral("EnableUserLevelMdm");
inline const QString KesmarRequest = QStringLiteral("Kesmar");
inline const QString TriggerNotifyRequest = QStringLiteral("TriggerNotify");
inline const QString UserLoggedInRequest = QStringLiteral("UserLoggedIn");
inline const QString UpgradeRequest = QStringLiteral("Upgrade");

// EntityId of a request that names no item.
constexpr qint64 NoEntityId = -1;

// Response keys (besides those of the request).
inline const QString ResponseTypeKey = QStringLiteral("ResponseType");
inline const QString DataKey = QStringLiteral("Data");
inline const QString ErrorKey = QStringLiteral("Error");
inline const QString ErrorMsgKey = QStringLiteral("ErrorMsg");
inline const QString ErrorCodeKey = QStringLiteral("ErrorCode");
inline const QString RedirectURLKey = QStringLiteral("RedirectURL");
inline const QString DidUpgradeKey = QStringLiteral("DidUpgrade");
// ErrorCode: the user must first accept a volume-purchase invitation or association.
constexpr qint64 VppInvitationNeededCode = 4004;

// Values of ResponseType.
inline const QString MessageReceivedResponse = QStringLiteral("MessageReceived");
inline const QString StartedResponse = QStringLiteral("Started");
inline const QString OutputDataResponse = QStringLiteral("OutputData");
inline const QString FinishedResponse = QStringLiteral("Finished");
inline const QString ErrorResponse = QStringLiteral("Error");
inline const QString PolicyErrorResponse = QStringLiteral("PolicyError");

// Event reports (agent -> daemon) are posted under EventPrefix + the event's name, each with
// Username. Keys of their own: "pid" (agentStart, decimal text) and those of blacklistEvent.
inline const QString PidKey = QStringLiteral("pid");
inline const QString BlacklistIDKey = QStringLiteral("BlacklistID");
inline const QString ProcessKey = QStringLiteral("Process");
inline const QString OwnerKey = QStringLiteral("Owner");
inline const QString ProcessIDKey = QStringLiteral("ProcessID");
inline const QString AppPathKey = QStringLiteral("AppPath");

// What the agent's runs report: a failed policy run (code = the tool's exit status), a
// failed user-level MDM enrolment (code -1), and the tool's sentence for a good enrolment.
inline const QString TaskErrorsDomain = QStringLiteral("com.zunosoftware.task.errors");
inline const QString CoreErrorsDomain = QStringLiteral("com.zunosoftware.core.errors");
inline const QString MdmEnrolledSentence = QStringLiteral("The computer was successfully enrolled in MDM");

namespace ZUNODaemonMessages {

// The eighteen event names, without the prefix.
const QStringList &eventNames();
// EventPrefix + event.
QString eventNotificationName(const QString &event);
// Whether name is the notification of an event report.
bool isEventNotificationName(const QString &name);

// A request: EntityType, EntityId, RequestType and the further keys.
QVariantMap request(const QString &entityType, qint64 entityId, const QString &requestType,
                    const QVariantMap &keys = {});
// The answer to request: a copy of it with ResponseType and keys added.
QVariantMap responseTo(const QVariantMap &request, const QString &responseType, const QVariantMap &keys = {});

// The agent's rule: it acts on a request whose LocalUsername is missing or empty, when its
// own user name is empty or "root", or when LocalUsername equals its user name (exactly, case
// and all); every other request it ignores without an answer.
bool agentActsOnRequest(const QVariantMap &request, const QString &agentUserName);

// The agent's log line for a request it does not handle, chosen by the request's
// EntityType (policy, configprofile, general, another).
QString unhandledRequestText(const QVariantMap &request);

// The line of a failed policy run's output that says why, as the catalog's row shows it: the
// last line of the output (its OutputData texts one after another; "\r\n" and "\r" end lines
// too) that is not blank and does not hold "Submitting log"; empty when none does.
QString policyFailureLine(const QString &output);
// Why a policy run failed: its policyFailureLine, else error's description.
QString policyFailureReason(const QString &output, const ZUNOError &error);

// A dictionary as one line of text, keys in order: {EntityId = 12; EntityType = policy; ...}.
QString describe(const QVariantMap &dictionary);

// An integer read from any integer type, a whole floating-point number or numeric text;
// fallback (and *ok false) for anything else.
qint64 integerValue(const QVariant &value, qint64 fallback = 0, bool *ok = nullptr);

} // namespace ZUNODaemonMessages

} // namespace zuno::daemonlink
