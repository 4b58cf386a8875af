#pragma once
// A preview of files for the host, for example of the outline's selected entries. From OS
// 10.6 on (asked once, through ZUNOOsInfo) it controls the preview panel (ZUNOPreviewPanel)
// from the window's responder chain, giving the panel its items and passing the panel's key
// presses to a key target of the host (so the arrow keys keep moving the outline's
// selection); before 10.6 it runs "/usr/bin/qlmanage -p <paths>" and waits for it to end.
//
// Ownership: controllers are shared (create(), the class operations). The panel holds the
// controller that controls it until its control ends; the responder chain holds it weakly.
// Main thread only.

#include "packaging/outline/ZUNOPreviewPanel.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <memory>

class QWidget;

namespace zuno::packaging {

// One previewed file.
class ZUNOQuickLookItem {
public:
    explicit ZUNOQuickLookItem(const QUrl &url) : m_previewItemURL(url) {}
    QUrl previewItemURL() const { return m_previewItemURL; }

private:
    QUrl m_previewItemURL;
};

class ZUNOQuickLook : public ZUNOPreviewPanelController,
                      public ZUNOPreviewPanelDataSource,
                      public ZUNOPreviewPanelDelegate,
                      public std::enable_shared_from_this<ZUNOQuickLook> {
    struct CreationKey {
        explicit CreationKey() = default;
    };

public:
    // A new controller for paths, shown over window; key presses in the panel go to keyTarget.
    static std::shared_ptr<ZUNOQuickLook> quickLookFiles(const QStringList &paths, QWidget *window,
                                                         QWidget *keyTarget);
    static std::shared_ptr<ZUNOQuickLook> quickLookFiles(const QStringList &paths, QWidget *window);
    static std::shared_ptr<ZUNOQuickLook> quickLookFile(const QString &path, QWidget *window);

    // Keeps the paths and decides once whether the panel is used (OS 10.6 or later).
    static std::shared_ptr<ZUNOQuickLook> create(const QStringList &paths = {});
    ZUNOQuickLook(CreationKey, const QStringList &paths);
    ~ZUNOQuickLook() override;

    QWidget *parentWindow() const { return m_parentWindow; }
    QWidget *keyTarget() const { return m_keyTarget; }
    QStringList filePaths() const { return m_filePaths; }
    QList<std::shared_ptr<ZUNOQuickLookItem>> previewItems() const { return m_previewItems; }
    bool showing() const { return m_showing; }
    bool useAPI() const { return m_useAPI; }
    // The responder that followed the window before this controller entered its chain.
    std::shared_ptr<ZUNOPreviewPanelController> nextResponder() const { return m_nextResponder.lock(); }

    // Nothing for the same paths; else new items, one per path, in order. The panel is not
    // refreshed.
    void setFilePaths(const QStringList &paths);
    // The panel reloads, when it is used and has been made.
    void updateDisplay();
    void show(QWidget *window, QWidget *keyTarget);
    // While showing, only updateDisplay(); with the panel, enters window's chain (once) and
    // brings the panel to the front; without it, runs the command-line previewer and waits.
    void showQuickLook(QWidget *window);
    bool acceptsFirstResponder() const { return true; }

    bool acceptsPreviewPanelControl(ZUNOPreviewPanel &panel) override;
    void beginPreviewPanelControl(ZUNOPreviewPanel &panel) override;
    // Leaves the window's chain when the window's next responder is still this controller;
    // else traces "Did not remove QuickLook delegate from responder chain".
    void endPreviewPanelControl(ZUNOPreviewPanel &panel) override;
    int numberOfPreviewItems(ZUNOPreviewPanel &panel) override;
    QUrl previewItemUrlAt(ZUNOPreviewPanel &panel, int index) override;
    // A key press goes to the key target (true) when a window and a key target are set.
    bool handleEvent(ZUNOPreviewPanel &panel, QKeyEvent *event) override;

private:
    QPointer<QWidget> m_parentWindow;
    QPointer<QWidget> m_keyTarget;
    QStringList m_filePaths;
    QList<std::shared_ptr<ZUNOQuickLookItem>> m_previewItems;
    bool m_showing = false;
    bool m_useAPI = false;
    std::weak_ptr<ZUNOPreviewPanelController> m_nextResponder;
};

} // namespace zuno::packaging
