#pragma once
// Turns a line of the client tool's policy output into the short status text the toolbar's
// status item shows ("Installing Firefox.pkg" -> "Installing Firefox.pkg..."). The table maps
// a line's beginning to a text key; its order is fixed, so a longer prefix placed before a
// shorter one wins ("Installing all available Software Updates" before "Installing ").

#include <QList>
#include <QString>

namespace ovane {

class ZUNOPolicyOutputTranslator {
public:
    struct Entry {
        QString prefix;
        QString key;
        QString text; // the key's localized text; "%1" stands for a name
    };

    // The whole table in its fixed order, with the localized texts filled in.
    static QList<Entry> translationDictionary();

    // The text of the first entry whose prefix the line equals or begins with (case counts),
    // filled with name; the empty text when no entry matches.
    QString translate(const QString &line, const QString &name) const;

    // The entry's text with name in place of its placeholder; unchanged when name is empty.
    static QString getStringForTranslations(const Entry &entry, const QString &name);
};

} // namespace ovane
