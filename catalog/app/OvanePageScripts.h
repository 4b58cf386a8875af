#pragma once
// The script texts the application runs in the catalog page (main world, main frame).

#include <QString>

namespace ovane {

// The search text as the page's search() takes it: "<" → "&#x3c;", ">" → "&#x3e;", each
// backslash doubled, each double quote and each apostrophe → "&#x27;", in that order.
QString encodeSearchString(const QString &text);

// text as a double-quoted script string literal: backslash and double quote escaped, line
// breaks (CR, LF, U+2028, U+2029) written as escapes, so that the text cannot end the literal.
QString jsStringLiteral(const QString &text);

QString searchScript(const QString &text);
QString clearSearchScript();
// 'showEntity("<id>", <type literal>);' then 'markNotificationAsRead("<message id>");'.
QString showEntityScript(qint64 entityId, const QString &entityType, qint64 messageId);
QString reloadPolicyXMLScript();

} // namespace ovane
