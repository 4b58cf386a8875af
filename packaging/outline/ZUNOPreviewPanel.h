#pragma once
// The preview panel: one top-level window of the process that previews files one at a time,
// with previous and next buttons and "n of m". Images are scaled to fit, text (a type that
// inherits text/plain) shows its first 256 KiB read-only, anything else shows a large icon
// with its name, kind and size.
//
// Who controls it: the controller found after a window in that window's responder chain
// (ZUNOResponderChain), asked when the panel is brought to the front over the window. The
// controller gives the items (data source) and sees key presses first (delegate); the panel
// holds the controlling controller until it ends its control, when the panel closes (Space,
// Escape, the window's close). Main thread only.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace zuno::packaging {

class ZUNOPreviewPanel;

class ZUNOPreviewPanelDataSource {
public:
    virtual ~ZUNOPreviewPanelDataSource() = default;
    virtual int numberOfPreviewItems(ZUNOPreviewPanel &panel) = 0;
    // A file URL.
    virtual QUrl previewItemUrlAt(ZUNOPreviewPanel &panel, int index) = 0;
};

class ZUNOPreviewPanelDelegate {
public:
    virtual ~ZUNOPreviewPanelDelegate() = default;
    // true when the delegate took the key press: the panel does not handle it.
    virtual bool handleEvent(ZUNOPreviewPanel &panel, QKeyEvent *event) = 0;
};

// An object that can take control of the panel from a window's responder chain.
class ZUNOPreviewPanelController {
public:
    virtual ~ZUNOPreviewPanelController() = default;
    virtual bool acceptsPreviewPanelControl(ZUNOPreviewPanel &panel) = 0;
    virtual void beginPreviewPanelControl(ZUNOPreviewPanel &panel) = 0;
    virtual void endPreviewPanelControl(ZUNOPreviewPanel &panel) = 0;
};

// The responder chain as far as the panel looks at it: the responder after each window (held
// weakly; an entry goes with its window).
class ZUNOResponderChain {
public:
    static std::shared_ptr<ZUNOPreviewPanelController> nextResponder(QWidget *window);
    // none removes the entry.
    static void setNextResponder(QWidget *window,
                                 const std::shared_ptr<ZUNOPreviewPanelController> &responder);
};

class ZUNOPreviewPanel : public QWidget {
    Q_OBJECT

public:
    // The process's panel, made on first use.
    static ZUNOPreviewPanel *sharedPreviewPanel();
    static bool sharedPreviewPanelExists();

    ZUNOPreviewPanel();
    ~ZUNOPreviewPanel() override;

    ZUNOPreviewPanelDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(ZUNOPreviewPanelDataSource *dataSource) { m_dataSource = dataSource; }
    ZUNOPreviewPanelDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZUNOPreviewPanelDelegate *delegate) { m_delegate = delegate; }
    std::shared_ptr<ZUNOPreviewPanelController> currentController() const { return m_controller; }

    // Asks the data source again and shows the current item (the first when it is gone).
    void reloadData();
    // Takes the controller after window in its responder chain (when it accepts), shows the
    // panel in front and makes it the active window.
    void makeKeyAndOrderFront(QWidget *window);
    int currentPreviewItemIndex() const { return m_index; }
    void setCurrentPreviewItemIndex(int index);
    int itemCount() const { return m_count; }

    // What is shown, for tests and screenshots: "image", "text" or "other".
    QString shownKind() const;
    // "n of m".
    QString positionText() const;

signals:
    // The panel was closed.
    void closed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void showCurrent();
    void endControl();

    ZUNOPreviewPanelDataSource *m_dataSource = nullptr;
    ZUNOPreviewPanelDelegate *m_delegate = nullptr;
    std::shared_ptr<ZUNOPreviewPanelController> m_controller;
    int m_index = 0;
    int m_count = 0;
    QStackedWidget *m_pages;
    QLabel *m_image;
    QPlainTextEdit *m_text;
    QLabel *m_otherIcon;
    QLabel *m_otherText;
    QLabel *m_position;
    QPushButton *m_previous;
    QPushButton *m_next;
};

} // namespace zuno::packaging
