#include "agent/ZBDefaultsWrapper.h"

#include "core/ZUNOStringHelpers.h"
#include "platform/PathMap.h"
#include "platform/PreferenceStore.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "support/ZUNOManipulation.h"

#include <QFile>
#include <memory>
#include <utility>

namespace zuno::agent {

namespace {

using platform::PreferenceStore;

const QString kPlistExtension = QStringLiteral(".plist");

// The preferences a defaults file names. Domains of the two preference folders go through
// the store, which keeps other writers' keys; any other path is read and written whole.
class DefaultsFile {
public:
    explicit DefaultsFile(const QString &file) : m_path(ZBDefaultsWrapper::stripPlistExtension(file))
    {
        using Scope = PreferenceStore::Scope;
        const std::pair<QString, Scope> folders[] = {
            {QStringLiteral("/Library/Preferences/"), Scope::System},
            {QStringLiteral("~/Library/Preferences/"), Scope::CurrentUser},
            {platform::homeFolder() + QStringLiteral("/Library/Preferences/"), Scope::CurrentUser},
        };
        for (const auto &[folder, scope] : folders) {
            if (m_path.startsWith(folder)) {
                m_store = std::make_unique<PreferenceStore>(m_path.mid(folder.size()), scope);
                return;
            }
        }
        if (!m_path.contains(QLatin1Char('/'))) // a bare domain name
            m_store = std::make_unique<PreferenceStore>(m_path, Scope::CurrentUser);
    }

    QVariant value(const QString &key) const
    {
        if (!m_store)
            return platform::readPropertyList(plistPath()).toMap().value(key);
        m_store->synchronize(); // the file as it is now, as the tool reads it
        return m_store->value(key);
    }

    void change(const QString &key, const QVariant &value)
    {
        if (m_store) {
            m_store->setValue(key, value);
            m_store->synchronize();
            return;
        }
        ZUNOError error;
        QVariantMap values = platform::readPropertyList(plistPath(), &error).toMap();
        if (!error.isNull() && QFile::exists(plistPath()))
            return; // never replace a file that could not be read
        if (value.isValid())
            values.insert(key, value);
        else
            values.remove(key);
        platform::writePropertyList(plistPath(), values);
    }

private:
    QString plistPath() const { return platform::mapPath(m_path + kPlistExtension); }

    QString m_path;
    std::unique_ptr<PreferenceStore> m_store;
};

QString render(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return QStringLiteral("");
    }
}

} // namespace

QString ZBDefaultsWrapper::readStringDefault(const QString &key, const QString &file)
{
    return support::ZUNOManipulation::strip(render(DefaultsFile(file).value(key)));
}

bool ZBDefaultsWrapper::readBooleanDefault(const QString &key, const QString &file)
{
    return core::ZUNOStringHelpers::boolValue(readStringDefault(key, file));
}

void ZBDefaultsWrapper::writeStringValue(const QString &value, const QString &key, const QString &file)
{
    DefaultsFile(file).change(key, value);
}

void ZBDefaultsWrapper::writeBooleanValue(bool value, const QString &key, const QString &file)
{
    DefaultsFile(file).change(key, value);
}

void ZBDefaultsWrapper::writeStringValues(const QVariantMap &values, const QString &file)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        writeStringValue(it.value().toString(), it.key(), file);
}

void ZBDefaultsWrapper::deleteDefaultForKey(const QString &key, const QString &file)
{
    DefaultsFile(file).change(key, QVariant());
}

QString ZBDefaultsWrapper::stripPlistExtension(const QString &path)
{
    const QString trimmed = support::ZUNOManipulation::trim(path);
    if (!trimmed.endsWith(kPlistExtension, Qt::CaseInsensitive))
        return trimmed;
    return trimmed.left(trimmed.size() - kPlistExtension.size());
}

void ZBDefaultsWrapper::writeDefault(const QStringList &arguments)
{
    localTask().execute(arguments);
}

} // namespace zuno::agent
