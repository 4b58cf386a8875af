#pragma once
// The alignment options of the message windows: "left", "right", "center", "justified" and
// "natural", the values 0 to 4.

#include <QString>

class QLabel;

namespace zuno::helper {

// 0 to 4 for the five names; -1 for anything else.
int alignmentValue(const QString &name);

// Aligns the label's text horizontally as option names; any other value changes nothing.
void applyAlignment(QLabel *label, const QString &option);

} // namespace zuno::helper
