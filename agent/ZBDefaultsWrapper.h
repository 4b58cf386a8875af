#pragma once
// Reads and writes preference files as the defaults tool does. There is no such tool here:
// the values go through the preference store in-process (a file in "/Library/Preferences"
// or "~/Library/Preferences", or a bare domain name, is that folder's domain; any other path
// is a property-list file of its own), and a value reads as the tool prints it: strings as
// they are, booleans "1" or "0", integers in decimal, reals in their shortest form; other
// kinds read as "". File names may carry the ".plist" extension or not.
//
// No operation reports failure: a missing key or file reads as "", a write that cannot be
// made is dropped.

#include "agent/BaseSystemCommandWrapper.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zuno::agent {

class ZBDefaultsWrapper : public BaseSystemCommandWrapper {
public:
    QString readStringDefault(const QString &key, const QString &file);
    // The platform's boolean reading of readStringDefault (ZUNOStringHelpers::boolValue).
    bool readBooleanDefault(const QString &key, const QString &file);
    void writeStringValue(const QString &value, const QString &key, const QString &file);
    void writeBooleanValue(bool value, const QString &key, const QString &file);
    // One write per key, in key order.
    void writeStringValues(const QVariantMap &values, const QString &file);
    void deleteDefaultForKey(const QString &key, const QString &file);

    // The path trimmed of blanks, without a last ".plist" in any case.
    static QString stripPlistExtension(const QString &path);
    // Runs the argument list through localTask() and drops its output.
    void writeDefault(const QStringList &arguments);
};

} // namespace zuno::agent
