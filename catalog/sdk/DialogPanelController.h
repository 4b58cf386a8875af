#pragma once
// The application's one floating message panel: an image, a heading, a message, a main
// button and, for one dialog at a time, a second button. A caller fills the panel's holders
// (or a whole DialogRequest), names an answering object and a reason, and shows it; a click
// tells the answering object, which asks lastClickedButton which button it was.
//
// Turns: a show while a dialog is up waits in a first-in first-out queue and appears once
// the panel is hidden (by a click that hides it, or by hide()), so no caller's question is
// dropped; the fatal reason-0 dialog goes ahead of the waiting ones. A dialog that stays up
// after its click (hide-on-click off, with an answering object) waits for its answering
// object to hide it.
//
// Threads: the holders and properties may be set from any thread. show and hide may be
// called from any thread: they move to the main thread and wait there (on the main thread
// they run at once). Clicks and the widgets live on the main thread. Create and destroy the
// controller on the main thread, with a QApplication. An answering object the panel lets go
// ends with the panel's lock free: its end may wait for a thread that shows a dialog.

#include "catalog/sdk/DialogRequest.h"

#include <QObject>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class QDialog;
class QLabel;
class QPushButton;

namespace ovane {

class AppServices;

class DialogPanelController : public QObject {
public:
    // The panel is titled with services' appTitle and starts with the application icon; it
    // calls services for logging, after every click and for the help action.
    explicit DialogPanelController(AppServices &services, QObject *parent = nullptr);
    ~DialogPanelController() override;

    // Holders: the values of the next show, kept from one show to the next.
    void setImage(const QImage &image);
    void setHeading(const QString &heading);
    // Also writes the message to the application log.
    void setMessage(const QString &message);
    void setButtonTitle(const QString &title);
    // The second button's title, used by the next show only.
    void setCancelButtonTitle(const QString &title);
    QImage imageHolder() const;
    QString headingHolder() const;
    QString messageHolder() const;
    QString buttonTitleHolder() const;
    QString cancelTitleHolder() const;

    // The reason passed to the answering object; kept from one show to the next.
    int reason() const;
    void setReason(int reason);
    // Hide the panel on the next click; consumed by that click.
    bool hideOnClick() const;
    void setHideOnClick(bool hideOnClick);
    // The answering object of the next show(); it serves that one dialog. The getter answers
    // the one set for the next show, else that of the dialog on screen until its click.
    std::shared_ptr<DialogPanelButtonAction> delegate() const;
    void setDelegate(std::shared_ptr<DialogPanelButtonAction> delegate);
    // -1 from each show until a click; 1 after a click on the main button; 0 after another.
    int lastClickedButton() const { return m_lastClickedButton; }
    void setLastClickedButton(int button) { m_lastClickedButton = button; }

    // Shows the held values with the answering object set by setDelegate.
    void show();
    // Shows request, whose unset values take the held ones.
    void show(const DialogRequest &request);
    // Hides the panel; the next waiting dialog, if any, appears.
    void hide();
    // Whether the panel is visible.
    bool isActive() const;

    // The action of the main and the second button.
    void buttonClicked(QObject *sender);
    // The action of the help button: the reason's help page in the current plug-in.
    void helpButtonClicked(QObject *sender);

    // The panel's widgets.
    QDialog *panel() const { return m_panel.get(); }
    QLabel *imageCell() const { return m_imageCell; }
    QLabel *heading() const { return m_heading; }
    QLabel *message() const { return m_message; }
    QPushButton *button() const { return m_button; }
    QPushButton *canelButton() const { return m_canelButton; }
    // Hidden from creation on.
    QPushButton *helpButton() const { return m_helpButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    template <typename T> T read(const T &member) const;
    template <typename T> void write(T &member, T value);
    void buildPanel();
    // Fills request's unset values from the holders and its set ones into them.
    DialogRequest completed(DialogRequest request, bool withHeldDelegate);
    void showCompleted(DialogRequest request, bool withHeldDelegate);
    void enqueue(DialogRequest request);
    void presentNextIfFree();
    void present(const DialogRequest &request);
    void showImage(const QImage &image);
    void centre();
    void hidePanel();

    AppServices &m_services;
    std::unique_ptr<QDialog> m_panel;
    QLabel *m_imageCell = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_message = nullptr;
    QPushButton *m_button = nullptr;
    QPushButton *m_canelButton = nullptr;
    QPushButton *m_helpButton = nullptr;

    mutable std::mutex m_mutex; // guards the holders, the dialog on screen and the queue
    QImage m_imageHolder;
    QString m_headingHolder;
    QString m_messageHolder;
    QString m_buttonTitleHolder;
    QString m_cancelTitleHolder;
    int m_reason = 0;
    bool m_hideOnClick = false;
    std::shared_ptr<DialogPanelButtonAction> m_delegate;
    std::unique_ptr<DialogRequest> m_onScreen;
    std::deque<DialogRequest> m_waiting;

    std::atomic<int> m_lastClickedButton{-1};
    int m_clickDepth = 0; // main thread: a click is being handled
};

} // namespace ovane
