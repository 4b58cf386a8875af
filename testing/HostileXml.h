#pragma once
// Hostile XML for the readers' tests: a document that declares an internal entity, which a
// reader that expands entities blows up by three orders of magnitude.

#include <QByteArray>

namespace zuno::testing {

// The declaration of the entity "e" (4000 characters) put before body, after its XML
// declaration when it has one. Each "&e;" in body then stands for those 4000 characters.
inline QByteArray withExpandingEntity(const QByteArray &body)
{
    const QByteArray doctype = "<!DOCTYPE d [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>\n";
    const qsizetype prologEnd = body.startsWith("<?xml") ? body.indexOf("?>") + 2 : 0;
    return body.left(prologEnd) + '\n' + doctype + body.mid(prologEnd);
}

// References to "e": the default 3000 in 9 KB make 12 million characters.
inline QByteArray entityReferences(int count = 3000)
{
    return QByteArray("&e;").repeated(count);
}

} // namespace zuno::testing
