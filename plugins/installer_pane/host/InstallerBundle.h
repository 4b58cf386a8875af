#pragma once
// A pane bundle folder as the installer reads it: "Info.plist" (NSPrincipalClass,
// CFBundleExecutable naming the library file) and the strings tables of
// "Resources/<language>.lproj/Localizable.strings", XML property-list dictionaries of key and
// text.

#include <QHash>
#include <QString>
#include <QVariantMap>

namespace zuno::installer {

class InstallerBundle {
public:
    explicit InstallerBundle(const QString &bundlePath);

    QString bundlePath() const { return m_bundlePath; }
    // The dictionary of "Info.plist"; empty when it cannot be read.
    QVariantMap infoDictionary() const { return m_info; }
    QString principalClass() const;
    // The library's path; empty when Info.plist names none.
    QString executablePath() const;
    // The text of key in the table of the user's language, else in the English one; the key
    // itself when neither has it. Tables are read once, when first asked.
    QString localizedString(const QString &key) const;

private:
    QString m_bundlePath;
    QVariantMap m_info;
    mutable QHash<QString, QString> m_strings;
    mutable bool m_stringsRead = false;
};

} // namespace zuno::installer
