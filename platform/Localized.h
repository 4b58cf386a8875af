#pragma once
// Localized texts looked up by their English text: a host without a table shows English.

#include <QHash>
#include <QString>

namespace zuno::platform {

// The translation of english in the loaded table, or english itself.
QString localized(const QString &english);

// Replaces the process's table (English text -> translation).
void setLocalizedTable(const QHash<QString, QString> &table);

} // namespace zuno::platform
