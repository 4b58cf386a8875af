#pragma once
// Reads the server's restricted-software list, which the client tool keeps in a hidden file
// of the agent's support folder.

#include "agent/BlacklistedItem.h"
#include "platform/ZUNOError.h"

#include <QMap>
#include <QString>

namespace zuno::agent {

// Final pattern -> definition, in key order, so that several entries matching one program
// act and report in a fixed order.
using BlacklistedSoftwareList = QMap<QString, BlacklistedItem>;

class BlacklistedSoftwareHelper {
public:
    static inline const QString BlacklistPath =
        QStringLiteral("/Library/Application Support/ZUNO/.blacklist.xml");

    // The list in the file; empty, with error saying why ("the restricted-software list <file>
    // does not exist", "... cannot be read: <reason>", "... is not UTF-8 text", "... does not
    // parse: <reason>"), when the file is missing, unreadable or not a list. A list that parses
    // with no entry in it is empty with no error.
    static BlacklistedSoftwareList loadBlacklistedSoftware(ZUNOError *error = nullptr);
    // The list written in xml: every "ns2:blacklisted" element at any depth, "ns2" bound
    // as the document declares it.
    static BlacklistedSoftwareList loadBlacklistedSoftwareFromXMLString(const QString &xml);

private:
    // error: why the text is no list (not well-formed, or no binding for the list's prefix).
    static BlacklistedSoftwareList listFromXml(const QString &xml, ZUNOError *error);
};

} // namespace zuno::agent
