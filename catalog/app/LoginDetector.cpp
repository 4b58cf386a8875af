#include "catalog/app/LoginDetector.h"

namespace ovane {

QString loginDetectionScript()
{
    return QStringLiteral("var isLoginPage = document.forms['loginForm'];var isMainPage = "
                          "document.getElementById('appContainer');if (isLoginPage) {  "
                          "document.forms['loginForm']['username'].value;} else if (isMainPage) {  "
                          "'%1';} else {  '%2';}")
        .arg(ZUNO_OVANE_MAIN_PAGE, ZUNO_OVANE_NOT_MAIN_OR_LOGIN_PAGE);
}

LoginDetector::Step LoginDetector::feed(const QVariant &result, const QString &loggedInUsername)
{
    const QString text = result.typeId() == QMetaType::QString ? result.toString() : QString();
    Step step;
    if (text == ZUNO_OVANE_NOT_MAIN_OR_LOGIN_PAGE)
        return step;
    if (text != ZUNO_OVANE_MAIN_PAGE) {
        m_pending = text;
        return step;
    }
    QString known = loggedInUsername;
    if (!m_pending.isEmpty()) {
        step.report = m_pending;
        known = m_pending;
    }
    m_pending = QString();
    step.setEmptyUsername = known.isNull();
    return step;
}

} // namespace ovane
