#pragma once
// The client preference file "/Library/Preferences/com.zunosoftware.zuno.plist" (through the
// path map: /etc/zuno/com.zunosoftware.zuno.plist) as the catalog application reads it: once,
// at launch, kept unchanged for the run and never written (the client tool writes it when
// the computer is enrolled). Its keys vrq_url (the management server's URL, used as stored)
// and allowInvalidCertificate are the application's.
//
// Threads: loadPrefs on the main thread before the application's other threads start; the
// dictionary is only read afterwards, from any thread.

#include <QString>
#include <QVariantMap>
#include <optional>

namespace ovane {

class DialogPanelButtonAction;

class OvaneClientPreferences {
public:
    static QString getZUNOPreferencesLocation();

    // Reads the file (XML or binary) and keeps its dictionary. When it is missing or holds no
    // dictionary: writes 'Unable to read prefereces located at "<file>"' to the application
    // log, shows the fatal dialog (reason 0, "OK") on the application's dialog panel with
    // target as its answering object, and answers false; the caller closes its window and
    // goes no further.
    bool loadPrefs(DialogPanelButtonAction &target);

    // The file's dictionary; nothing before loadPrefs or when it failed.
    const std::optional<QVariantMap> &vrqPreferences() const { return m_vrqPreferences; }
    void setVrqPreferences(std::optional<QVariantMap> preferences)
    {
        m_vrqPreferences = std::move(preferences);
    }

    // vrq_url as stored, without a slash added or removed; null when the file names none.
    QString vrqURL() const;
    bool allowInvalidCertificate() const;

private:
    std::optional<QVariantMap> m_vrqPreferences;
};

} // namespace ovane
