#pragma once
// Reads the server's restricted-software list, which the client tool keeps in a hidden file
// of the agent's support folder.

#include "agent/BlacklistedItem.h"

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

    // The list in the file; empty when the file is missing, unreadable or not a list.
    static BlacklistedSoftwareList loadBlacklistedSoftware();
    // The list written in xml: every "ns2:blacklisted" element at any depth, "ns2" bound
    // as the document declares it.
    static BlacklistedSoftwareList loadBlacklistedSoftwareFromXMLString(const QString &xml);
};

} // namespace zuno::agent
