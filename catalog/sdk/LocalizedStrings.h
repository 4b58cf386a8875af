#pragma once
// The catalog application's texts by key ("HEADING_ENCOUNTERED_PROBLEM"): the English text of
// the application's table, translated through the process's translation table when it has
// one. "%1", "%2" stand for the arguments a key takes, in order.

#include <QString>

namespace ovane {

// The text for key; the key itself when the table has none.
QString localizedString(const QString &key);

} // namespace ovane
