#include "agent/ZBLogLevelSettings.h"

#include "support/ZUNOManipulation.h"

namespace zuno::agent {

namespace {

const QString kClientPreferences = QStringLiteral("/Library/Preferences/com.zunosoftware.zuno.plist");

} // namespace

int ZBLogLevelSettings::readGlobalLogLevel()
{
    return logLevelTypeFromString(
        m_defaultsWrapper.readStringDefault(QStringLiteral("global_log_level"), kClientPreferences));
}

int ZBLogLevelSettings::logLevelTypeFromString(const QString &text)
{
    return support::ZUNOManipulation::strip(text).toLower() == QLatin1String("debug") ? ZBLogLevelDebug
                                                                                      : ZBLogLevelNormal;
}

} // namespace zuno::agent
