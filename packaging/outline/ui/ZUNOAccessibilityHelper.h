#pragma once
// Sets accessibility descriptions on widgets where the system supports them (10.6 on).

#include <QString>

class QWidget;

namespace zuno::packaging {

class ZUNOAccessibilityHelper {
public:
    // Reads the system version (sw_vers); "" when that fails.
    void initialize();
    QString osVersion() const { return m_osVersion; }

    // The version is 10.6 or later, part by part; false for "".
    bool canMessWithAccessibilityAttributes() const;
    // The widget's accessible description becomes text, when allowed.
    void setAccessibilityDescriptionFor(QWidget *object, const QString &text) const;

private:
    QString m_osVersion = QStringLiteral("");
};

} // namespace zuno::packaging
