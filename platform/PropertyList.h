#pragma once
// Property lists (XML and binary) read into QVariant and written as XML.
// Dictionaries are QVariantMap, arrays QVariantList, strings QString, integers qint64 (or
// quint64 above its range), reals double, booleans bool, dates QDateTime (UTC), data QByteArray.
// What cannot be written as it is (text holding U+0000, dates before 1932-12-13 or after
// 2069-01-19) is refused with an error, never stored as something else. XML dates keep
// whole seconds.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace zuno::platform {

inline const QString PropertyListErrorDomain = QStringLiteral("com.zunosoftware.platform.plist");

// The deepest nesting of arrays and dictionaries a property list may have; real files stay
// within a few dozen levels.
constexpr int MaxPropertyListDepth = 512;

// Reads XML or binary property-list bytes; an invalid QVariant and an error on failure.
// Input that a property list cannot be (nesting deeper than MaxPropertyListDepth, a key
// holding U+0000) is "not a property list" too.
QVariant propertyListFromData(const QByteArray &data, ZUNOError *error = nullptr);
QVariant readPropertyList(const QString &path, ZUNOError *error = nullptr);

// The XML form of a value; an empty array and an error when a value cannot be written.
QByteArray propertyListToXml(const QVariant &value, ZUNOError *error = nullptr);

// Who may read a file that a write makes: everybody (0644) or its owner alone (0600). A
// regular file being replaced keeps its own mode, owner and group instead.
enum class NewFileMode { Shared, Private };

// Writes the XML form atomically (OutputFile's Rewrite, OutputFile.h: a new file that nobody
// can name until it is whole on the disk, then renamed over path). On failure the old file is
// left as it was and the error (domain PropertyListErrorDomain, code 4) is "Unable to write
// '<path>': <step> (<reason>)", the step "create", "write" or "close". A path that is a link is
// replaced by a file; the link's target is left alone.
bool writePropertyList(const QString &path, const QVariant &value, ZUNOError *error = nullptr);
bool writePropertyList(const QString &path, const QVariant &value, NewFileMode newFileMode,
                       ZUNOError *error = nullptr);

// Replaces path with data atomically, as above; for any file the system writes whole.
bool writeFileAtomically(const QString &path, const QByteArray &data, ZUNOError *error = nullptr);
bool writeFileAtomically(const QString &path, const QByteArray &data, NewFileMode newFileMode,
                         ZUNOError *error = nullptr);

// The old-style text form of a value, as the system prints a dictionary: "{", a line
// "    key = value;" per entry in key order, nested dictionaries indented four more, arrays
// "(a, b)", data "<0a1b>", numbers plain, strings in quotes with backslash escapes unless they
// consist only of letters, digits and "_$./:-".
QString propertyListDescription(const QVariant &value);

} // namespace zuno::platform
