#pragma once
// The link a catalog item is made from ("ovane://showpolicy?product=12&entity=policy"): its
// parameters as the items read them. The link's own parser, not a URL query parser: a host and
// a "?" stay part of the first key, and a value ends at a second "=".

#include <QHash>
#include <QString>

namespace ovane {

using OVLinkParameters = QHash<QString, QString>;

// The parameters of link; none when the text is not a URL.
OVLinkParameters parseParamsFromUrl(const QString &link);

// A parameter read as a yes/no value: true when it begins with "Y", "y", "T", "t" or a digit
// 1 to 9; false otherwise, and when missing.
bool linkBoolValue(const OVLinkParameters &parameters, const QString &key);

} // namespace ovane
