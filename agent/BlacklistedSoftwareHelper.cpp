#include "agent/BlacklistedSoftwareHelper.h"

#include "agent/ZBLogging.h"
#include "agent/ZUNOXMLCategories/NSXMLNodeXPATH.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/PathMap.h"
#include "support/ZUNOManipulation.h"
#include "support/ZUNOSearch.h"

#include "platform/FileSystem.h"

#include <QFile>
#include <QStringDecoder>
#include <cerrno>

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

BlacklistedSoftwareList BlacklistedSoftwareHelper::loadBlacklistedSoftware(ZUNOError *error)
{
    const QString path = platform::mapPath(BlacklistPath);
    const auto failure = [&](int code, const QString &what) {
        setError(error, ZUNOError::withMessage(
                            platform::NSPOSIXErrorDomain, code,
                            QStringLiteral("the restricted-software list %1 %2").arg(path, what)));
        return BlacklistedSoftwareList();
    };
    QFile file(path);
    if (!file.exists())
        return failure(ENOENT, QStringLiteral("does not exist"));
    if (!file.open(QIODevice::ReadOnly))
        return failure(EACCES, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(EIO, QStringLiteral("cannot be read: %1").arg(file.errorString()));
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(data);
    if (utf8.hasError())
        return failure(EILSEQ, QStringLiteral("is not UTF-8 text"));
    ZUNOError notAList;
    BlacklistedSoftwareList list = listFromXml(text, &notAList);
    if (!notAList.isNull())
        return failure(EINVAL, QStringLiteral("does not parse: %1").arg(notAList.localizedDescription()));
    return list;
}

BlacklistedSoftwareList BlacklistedSoftwareHelper::loadBlacklistedSoftwareFromXMLString(const QString &xml)
{
    return listFromXml(xml, nullptr);
}

BlacklistedSoftwareList BlacklistedSoftwareHelper::listFromXml(const QString &xml, ZUNOError *error)
{
    BlacklistedSoftwareList list;
    const XmlNode document = XmlNode::documentFromData(xml.toUtf8(), error);
    if (document.isNull())
        return list;
    for (const XmlNode &entry : XPATH::nodesForXPath(document, QStringLiteral("//ns2:blacklisted"), error)) {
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
