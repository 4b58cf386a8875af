#pragma once
// Localized texts looked up by their English text: a host without a table shows English.

#include <QHash>
#include <QString>
#include <QStringList>

namespace zuno::platform {

// The translation of english in the loaded table, or english itself.
QString localized(const QString &english);

// The translation of a format with "%@" placeholders, each filled in turn by the next of
// arguments (a text inserted is never read as a placeholder itself).
QString localizedFormat(const QString &english, const QStringList &arguments);

// Replaces the process's table (English text -> translation).
void setLocalizedTable(const QHash<QString, QString> &table);

} // namespace zuno::platform
