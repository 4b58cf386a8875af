#pragma once
// The catalog window's menu bar: the application menu (About, Quit Ctrl+Q), Edit (Find
// Ctrl+F), View (Open in Browser, Show Downloads Ctrl+Alt+L) and Window (Show Main Window),
// each item calling its command. The shortcuts work while the bar is not shown; a menu asks
// the validation for each of its items as it opens. Also the About item's box, and the
// downloads item's title, which names what its next trigger does.
//
// Threads: the main thread.

#include <QAction>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>

class QMenuBar;

namespace ovane {

class AppServices;

class OvaneMenuBar : public QObject {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> about;
        std::function<void()> quit;
        std::function<void()> find;
        std::function<void()> openInBrowser;
        std::function<void()> showDownloads;
        std::function<void()> showMainWindow;
        // Whether an item is enabled now.
        std::function<bool(QAction *)> validate;
    };

    // Fills bar with the menus; appTitle names the application menu, About and Quit.
    OvaneMenuBar(QMenuBar &bar, const QString &appTitle, Commands commands);
    // Closes the about box.
    ~OvaneMenuBar() override;

    QAction *about() const { return m_about; }
    QAction *quit() const { return m_quit; }
    QAction *find() const { return m_find; }
    QAction *openInBrowser() const { return m_openInBrowser; }
    QAction *showDownloads() const { return m_showDownloads; }
    QAction *showMainWindow() const { return m_showMainWindow; }

    // Enables "Open in Browser" as the validation answers.
    void updateOpenInBrowser();
    // "Show Downloads" becomes "Hide Downloads" and back.
    void toggleDownloadsTitle();
    // The about box, titled with the application's title: its version and the Info.plist's
    // "CopyrightYear" ("2014" when missing or empty), the application's icon and one "OK".
    // Raised when it is up already.
    void showAboutPane(AppServices &services);
    // The about box while it is up.
    QMessageBox *aboutBox() const { return m_aboutBox; }

private:
    Commands m_commands;
    QPointer<QAction> m_about;
    QPointer<QAction> m_quit;
    QPointer<QAction> m_find;
    QPointer<QAction> m_openInBrowser;
    QPointer<QAction> m_showDownloads;
    QPointer<QAction> m_showMainWindow;
    QPointer<QMessageBox> m_aboutBox;
};

} // namespace ovane
