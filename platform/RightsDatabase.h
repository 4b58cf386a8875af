#pragma once
// The database that defines named authorization rights. On this system a right is a polkit
// action: its definition is an action file in polkit's action folder (below the root prefix),
// and a right that the system's code defines gets an action file of its own, written as root.

#include <QString>
#include <QVariantMap>

namespace zuno::platform {

class PrivilegeBackend;

namespace RightsDatabase {

inline const QString AdminRightName = QStringLiteral("system.privilege.admin");

// The folder of the action files: the root prefix and "/usr/share/polkit-1/actions".
QString actionFolder();

// The action that stands for a right: our own actions for the helper-tool rights, pkexec's
// for the administrator right, otherwise the name in lower case with every character outside
// [a-z0-9.-] written as "-".
QString actionIdForRight(const QString &right);

// Reads the definition of right into *definition and answers 0: the dictionary it was defined
// with when our file keeps one, else the action's "description", "message", "allow_any",
// "allow_inactive", "allow_active" and "annotations". errAuthorizationDenied when no file
// defines it; the administrator right is always defined.
int copyRightDefinition(const QString &right, QVariantMap *definition);

// Defines right from a definition of the system's form ("class", "rule", "shared",
// "timeout", ...) with description as its prompt, and installs its action file as root through
// session. errAuthorizationDenied for a right that another file defines or a fixed action
// stands for; an answer of install other than success is errAuthorizationInternal.
int setRightDefinition(const QString &right, const QVariantMap &definition, const QString &description,
                       PrivilegeBackend &session);

// The polkit default ("yes", "no", "auth_self", "auth_admin", with "_keep") that a
// definition of the system's form stands for.
QString defaultForDefinition(const QVariantMap &definition);

} // namespace RightsDatabase

} // namespace zuno::platform
