#pragma once
// The quick reading of the XML that our own property-list writer makes (keychains, trust
// settings, preferences): one pass over the bytes straight into QVariant, with no node tree in
// between. It takes only the forms that writer uses (its own head, dictionaries, arrays, keys,
// texts, data, integers of up to 18 digits, booleans) and declines everything else, which then
// goes through libplist; what it takes it reads as libplist and the conversion after it would.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace zuno::platform {

// True, with the value in out, when data is a list in the writer's own form; false, with out
// left alone, for anything else, well formed or not.
bool readWrittenXmlPropertyList(const QByteArray &data, QVariant *out);

// UTF-8 text as it stands: QString::fromUtf8 would drop a byte-order mark at its start, so that
// a key or a string beginning with U+FEFF lost it at every reading.
QString propertyListText(const char *text, qsizetype length);

} // namespace zuno::platform
