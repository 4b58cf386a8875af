#pragma once
// The installer's window: the titles of the package's sections on the left, the current
// page in the middle, "Go Back" and "Continue" below. Pages are the host's own text pages
// ("Introduction", "Summary") and panes; a pane is asked before it is left and told when it is
// entered, with the direction. The host installs nothing.

#include "plugins/installer_pane/host/InstallerPane.h"

#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace zuno::installer {

class InstallerSection;

class InstallerHostWindow : public QWidget, public InstallerPaneHost {
    Q_OBJECT

public:
    explicit InstallerHostWindow(QWidget *parent = nullptr);
    ~InstallerHostWindow() override;

    // Adds the sections of package/Plugins/InstallerSections.plist ("SectionOrder") in order:
    // "Introduction" and "Summary" as text pages, "<Name>.bundle" as the pane of the bundle
    // folder beside the list. A list that cannot be read, or a bundle that is refused, adds a
    // message (messages()) and no page; false when anything was refused.
    bool loadPackage(const QString &packageFolder);
    void addTextPage(const QString &title, const QString &text);
    // Shows pane's view as a page; the window owns the pane and its section (when given).
    InstallerPane *addPane(std::unique_ptr<InstallerPane> pane,
                           std::unique_ptr<InstallerSection> section = {});
    // Shows the first page (and enters it when it is a pane).
    void start();

    // Continue: leaves the current page forward when it agrees; Go Back likewise backward.
    void goForward();
    void goBack();

    int currentIndex() const { return m_current; }
    int pageCount() const { return int(m_pages.size()); }
    QStringList sectionTitles() const;
    // The pane of the page at index; nullptr for a text page.
    InstallerPane *paneAt(int index) const;
    QStringList messages() const { return m_messages; }
    QPushButton *continueButton() const { return m_continue; }
    QPushButton *backButton() const { return m_back; }

    void setNextEnabled(bool enabled) override;
    void gotoNextPane(InstallerPane &pane) override;
    bool isCurrentPane(const InstallerPane &pane) const override;

private:
    struct Page {
        QString title;
        std::unique_ptr<InstallerSection> section;
        std::unique_ptr<InstallerPane> pane;
        QWidget *view = nullptr;
    };

    void addPage(Page page);
    void addMessage(const QString &message);
    // Shows the page at index and enters it coming from direction.
    void showPage(int index, InstallerDirection direction);
    void updateButtons();
    InstallerPane *currentPane() const;

    std::vector<Page> m_pages;
    int m_current = -1;
    QStringList m_messages;
    QListWidget *m_sections;
    QStackedWidget *m_stack;
    QLabel *m_messageLine;
    QPushButton *m_back;
    QPushButton *m_continue;
};

} // namespace zuno::installer
