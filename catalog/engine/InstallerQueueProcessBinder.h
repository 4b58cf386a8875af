#pragma once
// One row of the installer queue: the listener of one catalog item (its name, icon,
// progress, pending turn and end), the row's view (icon, name, bar or status text, cancel
// button), the outcome text, the error dialog and the user's cancel button.
//
// Threads: made on the main thread. The item calls the row on its worker, on the main thread
// or on its progress model's tick thread; the row changes its state on the calling thread in
// order and hands every view change to the main thread without waiting. bindWithCell,
// safeKill and buttonClicked run on the main thread. Locks: the pane's (reached as the
// runner's InstallerQueueRowHost), then the row's own; the item's percentage is read and
// reported with neither held.
//
// Lifetime: rows are shared; the pane's list and the runner's waiting list hold them. The
// item's callbacks hold the row weakly, so a row that has gone is never called. The row
// holds its item and owns its view, which it deletes on the main thread.

#include "catalog/sdk/DialogPanelButtonAction.h"
#include "core/ui/ZUNOMouseTracking.h"
#include "core/ui/ZUNOView.h"
#include "platform/NotificationCenter.h"
#include "platform/ZUNOError.h"

#include <QColor>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <QString>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace ovane {

class InstallerQueueCell;
class InstallerQueueRowRunner;
class OVDeployableObject;

class InstallerQueueProcessBinder : public DialogPanelButtonAction,
                                    public zuno::core::ZUNOMouseTracking,
                                    public std::enable_shared_from_this<InstallerQueueProcessBinder> {
    struct Token {};

public:
    // The row of item, waiting; main thread.
    static std::shared_ptr<InstallerQueueProcessBinder>
    initWithProcess(std::shared_ptr<OVDeployableObject> item);
    InstallerQueueProcessBinder(Token, std::shared_ptr<OVDeployableObject> item);
    ~InstallerQueueProcessBinder() override;
    InstallerQueueProcessBinder(const InstallerQueueProcessBinder &) = delete;
    InstallerQueueProcessBinder &operator=(const InstallerQueueProcessBinder &) = delete;

    void setMaster(std::weak_ptr<InstallerQueueRowRunner> master);

    // The item's name and icon arrived; then notifyProgressChange.
    void notifyChange();
    // Reads the item's percentage, moves the bar and reports the running item with it
    // ("ups", the percentage under NotificationObjectKey).
    void notifyProgressChange();
    // Starts the row and hands the item's run to the main thread.
    void runProcess();
    void processEnded(const std::optional<zuno::ZUNOError> &error);
    void processPending();
    // The end in two halves: the first decides the outcome and asks for the zoom to full,
    // the second (after the zoom, or at once) shows it and moves the runner on.
    void finishProcess();
    void reallyFinishProcess();
    void changeToWaitingLook();
    void changeToInProgressLook();
    void changeToCompletedLook();
    // The pane's display step (main thread, inside the pane's lock).
    void bindWithCell(InstallerQueueCell &cell);
    // Marks the row stopped, once.
    void stop();
    // The item's kill, then its complete.
    void kill();
    // The cancel button (main thread).
    void safeKill();
    void buttonClicked(QObject *sender, int reason) override;
    void mouseEntered(QEnterEvent *event) override;
    void mouseExited(QEvent *event) override;
    void startIndeterminateIndicators();
    void stopIndeterminateIndicators();

    // The row view's subviews, from the row view's frame.
    static QRect calculateLabelLocation(const QRect &frame);
    static QRect calculateProgressBarLocation(const QRect &frame);
    static QRect calculateButtonLocation(const QRect &frame);
    static QRect calculateDisplayViewLocation(const QRect &frame);

    qint64 entityID() const;
    QString entityType() const;
    std::shared_ptr<OVDeployableObject> process() const { return m_process; }
    QImage image() const;
    void setImage(const QImage &image);
    QString label() const;
    void setLabel(const QString &label);
    std::optional<zuno::ZUNOError> error() const;
    std::shared_ptr<InstallerQueueCell> myCell() const;
    bool hasFinished() const { return m_hasFinished; }
    bool wasKilled() const { return m_wasKilled; }
    bool isPending() const { return m_isPending; }
    void setPending(bool pending) { m_isPending = pending; }
    bool isWaiting() const { return m_isWaiting; }
    bool isStopped() const { return m_isStopped; }
    float processProgress() const { return m_processProgress; }
    int monitorCount() const { return m_monitorCount; }

    // The row view and its parts (main thread).
    zuno::core::ZUNOView *backingView() const { return m_backingView; }
    QLabel *labelView() const { return m_labelView; }
    QLabel *statusLabelView() const { return m_statusLabelView; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    QToolButton *cancelButton() const { return m_cancelButton; }
    QWidget *displayView() const { return m_displayView; }

private:
    struct Outcome {
        QString key;
        QColor colour;
    };
    std::shared_ptr<InstallerQueueRowRunner> master() const;
    // A field under the row's lock.
    template <typename T> T read(const T &field) const
    {
        std::lock_guard lock(m_monitor);
        return field;
    }
    void createBackingView();
    static void showWaitingLook(InstallerQueueProcessBinder &row);
    void observeDownloadsWindow();
    // Runs change on the main thread later, while the row lives.
    void onMainThread(std::function<void(InstallerQueueProcessBinder &)> change);
    QString fallbackLabel() const;
    // Main thread, under the row's lock: a row without a name takes the item's (read before
    // the lock), else the fallback once it waits for one no longer; the name view shows it.
    void showSettledLabel(const QString &itemName, bool giveUpWaiting);
    Outcome completedOutcome();
    void showErrorDialog(const zuno::ZUNOError &error);
    void stopConfirmed();
    void showBar(float percent);
    void zoomOrFinish();

    const std::shared_ptr<OVDeployableObject> m_process;
    std::weak_ptr<InstallerQueueRowRunner> m_master;

    mutable std::recursive_mutex m_monitor; // the row's own lock; the fields below
    QImage m_image;
    QString m_label;
    std::optional<zuno::ZUNOError> m_error;
    std::shared_ptr<InstallerQueueCell> m_myCell;
    std::shared_ptr<OVDeployableObject> m_finishHold;
    bool m_imageWasUpdated = false;
    bool m_imageWasDisplayed = false;

    std::atomic<float> m_processProgress{-10.0f};
    std::atomic<int> m_monitorCount{0};
    std::atomic<bool> m_wasKilled{false};
    std::atomic<bool> m_hasFinished{false};
    std::atomic<bool> m_isStopped{false};
    std::atomic<bool> m_isWaiting{true};
    std::atomic<bool> m_wasActive{false};
    std::atomic<bool> m_isPending{false};

    // Main thread.
    QPointer<zuno::core::ZUNOView> m_backingView;
    QPointer<QLabel> m_labelView;
    QPointer<QLabel> m_statusLabelView;
    QPointer<QProgressBar> m_progressIndicator;
    QPointer<QToolButton> m_cancelButton;
    QPointer<QWidget> m_displayView;
    bool m_indicatorsStopped = false;
    bool m_askingToStop = false;

    std::vector<zuno::platform::NotificationCenter::Token> m_observers;
};

} // namespace ovane
