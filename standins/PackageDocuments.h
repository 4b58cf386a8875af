#pragma once
// The installer's reading of a package's XML documents: a component's PackageInfo for its
// install location, and a product archive's Distribution for its title and the order of its
// components. Both refuse a document type declaration before anything is expanded.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zuno::platform::standin {

// The PackageInfo's install location ("" for none); false with the reason when the text is
// refused.
bool installLocation(const QByteArray &packageInfo, QString *location, QString *reason);

// The Distribution's title and the component names its pkg-refs point at, in their order;
// false with the reason when the text is refused.
bool readDistribution(const QByteArray &text, QString *title, QStringList *components, QString *reason);

} // namespace zuno::platform::standin
