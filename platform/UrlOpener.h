#pragma once
// Opens an address with the user's default application for its scheme (the browser for
// "http"), as the desktop's launcher does, and names that application; finds the application
// that a macOS bundle identifier stands for and the default viewer of a file. The system's
// opener starts the mapped "/usr/bin/open" tool and never waits for it; tests install a double.

#include <QString>
#include <QUrl>

namespace zuno::platform {

// The default application for a kind of address, as the desktop describes it.
struct DefaultApplication {
    QString name;     // its display name; empty when no default is set
    QString iconName; // an icon-theme name or an absolute image path; empty when none
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Hands url to the default application of its scheme; false when that could not be
    // started. Callable from any thread.
    virtual bool openUrl(const QUrl &url) = 0;
    // The default application for scheme ("http"); empty fields when the desktop names none.
    virtual DefaultApplication defaultApplicationForScheme(const QString &scheme) = 0;
    // The desktop entry (its path) of the application that identifier ("com.apple.iBooksX")
    // stands for; null when there is none. See bundleIdentifierContentType.
    virtual QString applicationForBundleIdentifier(const QString &identifier) = 0;
    // The desktop entry (its path) of the default application for the content type of the
    // file at path, told by its name and its data; "" when the desktop names none.
    virtual QString defaultApplicationForFile(const QString &path) = 0;
    // The desktop entry (its path) of an application installed for every user (the system's
    // application folders, not the user's own) that declares it handles addresses of scheme;
    // null when none does.
    virtual QString installedApplicationForScheme(const QString &scheme) = 0;

    // The process's opener (the system's unless a test installed another).
    static UrlOpener &instance();
    // Not owned; nullptr restores the system's.
    static void install(UrlOpener *opener);
};

// A bundle identifier stands for the desktop's default application of one content type:
// "com.apple.iBooksX" (the e-book reader) for "application/epub+zip", "com.apple.appstore"
// (the store) for "x-scheme-handler/macappstores" and "com.apple.TextEdit" (the text editor)
// for "text/plain". Null for any other identifier: it stands for nothing.
QString bundleIdentifierContentType(const QString &identifier);

// The system's opener: the tool map's "/usr/bin/open", and the desktop's default handlers.
class SystemUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override;
    DefaultApplication defaultApplicationForScheme(const QString &scheme) override;
    QString applicationForBundleIdentifier(const QString &identifier) override;
    QString defaultApplicationForFile(const QString &path) override;
    QString installedApplicationForScheme(const QString &scheme) override;
};

} // namespace zuno::platform
