#include "agent/BlacklistedSoftwareHelper.h"

#include "agent/ZBLogging.h"
#include "agent/ZUNOXMLCategories/NSXMLNodeXPATH.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/PathMap.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOSearch.h"

#include <QFile>

namespace zuno::agent {

namespace {

using platform::XmlNode;
using support::ZUNOManipulation::strip;

QString strippedValue(const XmlNode &entry, const QString &xpath)
{
    const QString value = XPATH::firstStringValueForXPath(entry, xpath);
    return value.isNull() ? value : strip(value);
}

bool boolValue(const XmlNode &entry, const QString &xpath)
{
    const QString value = strippedValue(entry, xpath);
    return !value.isNull() && core::ZUNOStringHelpers::boolValue(value);
}

void readWhitelist(const XmlNode &entry, BlacklistedItem &item)
{
    ZUNOError error;
    const QList<XmlNode> users =
        XPATH::nodesForXPath(entry, QStringLiteral("ns2:whitelistedUsers/ns2:username"), &error);
    if (!error.isNull())
        ZBLogging::logEvent(QStringLiteral("error parsing while list %1").arg(error.localizedDescription()));
    for (const XmlNode &user : users)
        item.whitelistedUsers().insert(strip(user.stringValue()), QStringLiteral(""));
}

// A loose pattern without a star matches the name anywhere in a candidate.
QString finalPattern(const QString &pattern, bool exact)
{
    if (exact || support::ZUNOSearch::containsTheString(pattern, QStringLiteral("*")))
        return pattern;
    return QStringLiteral("*%1*").arg(pattern);
}

} // namespace

BlacklistedSoftwareList BlacklistedSoftwareHelper::loadBlacklistedSoftware()
{
    QFile file(platform::mapPath(BlacklistPath));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return loadBlacklistedSoftwareFromXMLString(QString::fromUtf8(file.readAll()));
}

BlacklistedSoftwareList BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(const QString &xml)
{
    BlacklistedSoftwareList list;
    const XmlNode document = XmlNode::documentFromData(xml.toUtf8());
    for (const XmlNode &entry : XPATH::nodesForXPath(document, QStringLiteral("//ns2:blacklisted"))) {
        const QString pattern = strippedValue(entry, QStringLiteral("ns2:process"));
        if (support::ZUNOSearch::isEmptyAfterStrip(pattern))
            continue;
        BlacklistedItem item;
        item.setBlacklistID(strippedValue(entry, QStringLiteral("ns2:id")));
        item.setName(strippedValue(entry, QStringLiteral("ns2:name")));
        item.setRequireExactMatch(boolValue(entry, QStringLiteral("ns2:requireExactMatch")));
        item.setNotify(boolValue(entry, QStringLiteral("ns2:notify")));
        item.setKillApp(boolValue(entry, QStringLiteral("ns2:kill")));
        item.setDeleteApp(boolValue(entry, QStringLiteral("ns2:delete")));
        item.setMessage(strippedValue(entry, QStringLiteral("ns2:message")));
        item.setProcess(finalPattern(pattern, item.requireExactMatch()));
        readWhitelist(entry, item);
        list.insert(item.process(), item);
    }
    return list;
}

} // namespace zuno::agent
