#include "platform/RightsDatabase.h"

#include "platform/PathMap.h"
#include "platform/PrivilegeBackend.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <optional>

namespace zuno::platform::RightsDatabase {

namespace {

const QString kVendor = QStringLiteral("ZUNO");
// Our action file for a right the system's code defined: the prefix, the action id, ".policy".
const QString kRightFilePrefix = QStringLiteral("com.zunosoftware.zuno.right.");
const QString kNameAnnotation = QStringLiteral("com.zunosoftware.zuno.right.name");
const QString kDefinitionAnnotation = QStringLiteral("com.zunosoftware.zuno.right.definition");
const QString kPolicyDoctype = QStringLiteral(
    "<!DOCTYPE policyconfig PUBLIC \"-//freedesktop//DTD PolicyKit Policy Configuration 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/PolicyKit/1/policyconfig.dtd\">");
const QStringList kDefaultKeys = {QStringLiteral("allow_any"), QStringLiteral("allow_inactive"),
                                  QStringLiteral("allow_active")};

// Rights whose action is fixed: they are never defined by a file of ours.
const QHash<QString, QString> &fixedActions()
{
    static const QHash<QString, QString> actions = {
        {QStringLiteral("com.apple.ServiceManagement.blesshelper"),
         QStringLiteral("com.zunosoftware.zuno.servicemanagement.blesshelper")},
        {QStringLiteral("com.apple.ServiceManagement.daemons.modify"),
         QStringLiteral("com.zunosoftware.zuno.servicemanagement.daemons-modify")},
        {AdminRightName, QStringLiteral("org.freedesktop.policykit.exec")},
    };
    return actions;
}

// What the administrator right is when pkexec's action file is missing: the session serves it.
QVariantMap builtInAdminDefinition()
{
    QVariantMap definition{
        {QStringLiteral("description"), QStringLiteral("Administrator rights")},
        {QStringLiteral("message"), QStringLiteral("Authentication is needed to act as root")}};
    for (const QString &key : kDefaultKeys)
        definition.insert(key, QStringLiteral("auth_admin"));
    return definition;
}

// One action read from an action file.
struct Action {
    QString fileName;
    QVariantMap definition;
    QVariantMap annotations;
};

void readAnnotation(QXmlStreamReader &reader, Action &action)
{
    const QString key = reader.attributes().value(QStringLiteral("key")).toString();
    action.annotations.insert(key, reader.readElementText());
}

void readDefaults(QXmlStreamReader &reader, Action &action)
{
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        action.definition.insert(name, reader.readElementText());
    }
}

// The untranslated description and message, the defaults and the annotations of the action
// the reader stands in.
void readActionBody(QXmlStreamReader &reader, Action &action)
{
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const bool untranslated = !reader.attributes().hasAttribute(QStringLiteral("xml:lang"));
        if ((name == QLatin1String("description") || name == QLatin1String("message")) && untranslated)
            action.definition.insert(name, reader.readElementText());
        else if (name == QLatin1String("defaults"))
            readDefaults(reader, action);
        else if (name == QLatin1String("annotate"))
            readAnnotation(reader, action);
        else
            reader.skipCurrentElement();
    }
}

std::optional<Action> readAction(const QString &path, const QString &actionId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("policyconfig"))
        return std::nullopt;
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("action") ||
            reader.attributes().value(QStringLiteral("id")) != actionId) {
            reader.skipCurrentElement();
            continue;
        }
        Action action{QFileInfo(path).fileName(), {}, {}};
        readActionBody(reader, action);
        if (reader.hasError())
            return std::nullopt;
        return action;
    }
    return std::nullopt;
}

// The first action file, in name order, that defines actionId.
std::optional<Action> findAction(const QString &actionId)
{
    const QDir folder(actionFolder());
    const QStringList files =
        folder.entryList({QStringLiteral("*.policy")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &file : files) {
        if (auto action = readAction(folder.filePath(file), actionId))
            return action;
    }
    return std::nullopt;
}

QString rightFileName(const QString &actionId)
{
    return kRightFilePrefix + actionId + QStringLiteral(".policy");
}

// Whether action is the one our own file keeps for this very right.
bool isOurRight(const Action &action, const QString &right)
{
    return action.fileName == rightFileName(actionIdForRight(right)) &&
           action.annotations.value(kNameAnnotation).toString() == right;
}

QVariantMap definitionOf(const Action &action)
{
    const QVariant kept = propertyListFromData(action.annotations.value(kDefinitionAnnotation).toByteArray());
    if (kept.typeId() == QMetaType::QVariantMap)
        return kept.toMap();
    QVariantMap definition = action.definition;
    if (!action.annotations.isEmpty())
        definition.insert(QStringLiteral("annotations"), action.annotations);
    return definition;
}

QString firstRuleName(const QVariant &rule)
{
    if (rule.typeId() == QMetaType::QVariantList || rule.typeId() == QMetaType::QStringList)
        return rule.toList().value(0).toString();
    return rule.toString();
}

QByteArray actionFileFor(const QString &right, const QVariantMap &definition, const QString &description,
                         const QByteArray &keptDefinition)
{
    const QString message = description.isEmpty() ? right : description;
    const QString value = defaultForDefinition(definition);
    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeDTD(kPolicyDoctype);
    writer.writeStartElement(QStringLiteral("policyconfig"));
    writer.writeTextElement(QStringLiteral("vendor"), kVendor);
    writer.writeStartElement(QStringLiteral("action"));
    writer.writeAttribute(QStringLiteral("id"), actionIdForRight(right));
    writer.writeTextElement(QStringLiteral("description"), message);
    writer.writeTextElement(QStringLiteral("message"), message);
    writer.writeStartElement(QStringLiteral("defaults"));
    for (const QString &key : kDefaultKeys)
        writer.writeTextElement(key, value);
    writer.writeEndElement();
    for (const auto &[key, text] : {std::pair{kNameAnnotation, right},
                                    std::pair{kDefinitionAnnotation, QString::fromUtf8(keptDefinition)}}) {
        writer.writeStartElement(QStringLiteral("annotate"));
        writer.writeAttribute(QStringLiteral("key"), key);
        writer.writeCharacters(text);
        writer.writeEndElement();
    }
    writer.writeEndDocument();
    return data;
}

} // namespace

QString actionFolder()
{
    return rootPrefix() + QStringLiteral("/usr/share/polkit-1/actions");
}

QString actionIdForRight(const QString &right)
{
    const QString fixed = fixedActions().value(right);
    if (!fixed.isEmpty())
        return fixed;
    QString id = right.toLower();
    for (QChar &c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'-'))
            c = QLatin1Char('-');
    }
    return id;
}

int copyRightDefinition(const QString &right, QVariantMap *definition)
{
    if (right.isEmpty())
        return errAuthorizationInvalidSet;
    const std::optional<Action> action = findAction(actionIdForRight(right));
    if (!action && right == AdminRightName) {
        *definition = builtInAdminDefinition();
        return errAuthorizationSuccess;
    }
    // Our file for another right whose name gives the same action id does not define this one.
    if (!action || (action->fileName.startsWith(kRightFilePrefix) && !isOurRight(*action, right)))
        return errAuthorizationDenied;
    *definition = definitionOf(*action);
    return errAuthorizationSuccess;
}

int setRightDefinition(const QString &right, const QVariantMap &definition, const QString &description,
                       PrivilegeBackend &session)
{
    if (right.isEmpty())
        return errAuthorizationInvalidSet;
    if (fixedActions().contains(right))
        return errAuthorizationDenied;
    const QString actionId = actionIdForRight(right);
    const std::optional<Action> existing = findAction(actionId);
    if (existing && !isOurRight(*existing, right))
        return errAuthorizationDenied;
    const QByteArray kept = propertyListToXml(definition);
    if (kept.isEmpty())
        return errAuthorizationInvalidSet;
    const int status = installDataAsRoot(session, actionFileFor(right, definition, description, kept),
                                         actionFolder() + QLatin1Char('/') + rightFileName(actionId),
                                         QStringLiteral("0644"));
    return status > 0 ? errAuthorizationInternal : status;
}

QString defaultForDefinition(const QVariantMap &definition)
{
    QString kind = definition.value(QStringLiteral("class")).toString();
    if (kind.isEmpty() || kind == QLatin1String("rule"))
        kind = firstRuleName(definition.value(QStringLiteral("rule")));
    if (kind == QLatin1String("allow"))
        return QStringLiteral("yes");
    if (kind == QLatin1String("deny"))
        return QStringLiteral("no");
    const bool keep = definition.value(QStringLiteral("shared")).toBool() ||
                      definition.value(QStringLiteral("timeout")).toLongLong() > 0;
    const QString base = kind.startsWith(QLatin1String("authenticate-session-owner"))
                             ? QStringLiteral("auth_self")
                             : QStringLiteral("auth_admin");
    return keep ? base + QStringLiteral("_keep") : base;
}

} // namespace zuno::platform::RightsDatabase
