#pragma once
// The toolbar's status item: a label, a progress bar and an idle icon, reporting the running
// catalog item's progress and web-page loads. What it shows is a StatusItemModel; every
// operation changes the model on the main thread and then draws it into the view.
//
// Threads: OVStatusItemInterface's operations may be called from any thread. updateLabel
// waits for the main thread; the others are handed to it without waiting. Its notifications
// ("itvl", "itvlc", "pkicnn", "ups") are handled on the main thread; the running item's
// percentage comes with its "ups".

#include "catalog/app/OVToolbarItem.h"
#include "catalog/app/StatusItemModel.h"
#include "catalog/sdk/OVStatusItemInterface.h"

#include <QMetaObject>
#include <functional>
#include <memory>

namespace ovane {

class OVITunesViewController;
class OVWebView;

class OVITunesToolBarItem : public OVToolbarItem, public OVStatusItemInterface {
    Q_OBJECT
public:
    static inline const QString ItemIdentifier = QStringLiteral("iTunes Menu Toolbar Identifier");

    OVITunesToolBarItem();
    ~OVITunesToolBarItem() override;

    OVITunesViewController &iTunesViewController() const { return *m_controller; }
    const StatusItemModel &model() const { return m_model; }
    bool isListeningForWebStatus() const { return !m_webConnections.empty(); }

    // OVStatusItemInterface.
    void updateLabel(const QString &text) override;
    void startIndicatorWithInfo(const QVariantMap &info) override;
    void stopIndicatorAndClearLabel(bool clearLabel) override;
    void startListeningForWebStatus() override;

    void setTextLabel(const QString &text);
    // A null text keeps the current one.
    void startIndicatorWithString(const QString &text, double percent);
    void startProgressBarPercent(double percent);
    void moveProgressBarTo(double target);
    void resetProgressBar();
    void stopIndicatorAndClearLabelValue(const QVariant &clearLabel);
    void stopListeningForWebStatus();
    // One progress report of a page load, the web view's estimated progress (0 to 1).
    void monitorWebStatus(double estimatedProgress);
    void testProgAndLabel();

private:
    // Runs change on the model on the main thread (at once when already there), then draws.
    void changeModel(std::function<void(StatusItemModel &)> change, bool wait = false);
    void display();

    std::unique_ptr<OVITunesViewController> m_controller;
    StatusItemModel m_model;
    std::vector<QMetaObject::Connection> m_webConnections;
};

} // namespace ovane
