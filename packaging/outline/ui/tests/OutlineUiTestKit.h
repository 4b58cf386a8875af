#pragma once
// What the outline controller's and view's tests share: data objects that record what they
// are told and answer as set up, a host that records its callbacks, and an outline (view, tree
// controller under Qt's model tester, controller, detail area) on the manual clock.

#include "core/ui/ZUNOBaseViewController.h"
#include "core/ui/ZUNOViewReference.h"
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOTreeController.h"
#include "packaging/outline/tests/OutlineTestKit.h"
#include "packaging/outline/ui/ZUNOExternalControls.h"
#include "packaging/outline/ui/ZUNOOutlineView.h"
#include "packaging/outline/ui/ZUNOOutlineViewDelegate.h"
#include "platform/FileSystemEvents.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <atomic>
#include <deque>
#include <functional>
#include <optional>

namespace zuno::packaging::outlinetest {

// A data object with a view of its own, a menu, tab controls and a switchable veto. It writes
// "<name> <call>" into the shared log.
class DetailData : public ZUNOOutlineData {
public:
    DetailData(QString name, QStringList *log)
        : m_name(std::move(name)), m_log(log), m_view(new QLabel(m_name)), m_menu(m_name)
    {
    }

    // updateDataFromView answers false.
    bool veto = false;
    // The answers of rename, in turn; none once used up.
    std::deque<std::optional<bool>> renameAnswers;
    // Runs inside updateViewWithData.
    std::function<void()> duringUpdateView;
    // Switched on by updateToolbarAndMenuControls.
    std::shared_ptr<ZUNOExternalControls> controls;
    QPointer<QWidget> firstTab;
    QPointer<QWidget> lastTab;

    QWidget *view() const { return m_view.get(); }
    QMenu *menu() { return &m_menu; }

    QWidget *currentView() override { return m_view.get(); }
    void updateViewWithData(const OutlineNodePtr &, bool selectionChanged) override
    {
        record(selectionChanged ? "view changed" : "view");
        if (duringUpdateView)
            duringUpdateView();
    }
    bool updateDataFromView(const OutlineNodePtr &, bool selectionChanged) override
    {
        record(QStringLiteral("store%1%2").arg(selectionChanged ? " leaving" : "", veto ? " refused" : ""));
        return !veto;
    }
    void updateToolbarAndMenuControls(const OutlineNodePtr &) override
    {
        record("controls");
        if (controls)
            controls->setEnabled(m_name, true);
    }
    QMenu *rightClickMenu(const OutlineNodePtr &) override { return &m_menu; }
    QWidget *firstTabControl(const OutlineNodePtr &) override { return firstTab; }
    QWidget *lastTabControl(const OutlineNodePtr &) override { return lastTab; }
    std::optional<bool> rename(const OutlineNodePtr &node, const QString &newTitle) override
    {
        record("rename " + newTitle);
        if (renameAnswers.empty())
            return std::nullopt;
        const std::optional<bool> answer = renameAnswers.front();
        renameAnswers.pop_front();
        if (answer.value_or(false))
            node->setTitle(newTitle);
        return answer;
    }

private:
    void record(const QString &call) { m_log->append(m_name + u' ' + call); }

    QString m_name;
    QStringList *m_log;
    core::ZUNOViewReference m_view;
    QMenu m_menu;
};

// A node titled title with a DetailData of the same name.
inline OutlineNodePtr detailNode(const QString &title, QStringList *log,
                                 std::shared_ptr<DetailData> *data = nullptr)
{
    OutlineNodePtr node = plainNode(title);
    auto detail = std::make_shared<DetailData>(title, log);
    node->setDataObject(detail);
    if (data)
        *data = detail;
    return node;
}

// A stream that reports only what the test tells it to.
class FakeStream : public platform::FileSystemEventStream {
public:
    FakeStream(QStringList paths, Callback callback, int *live)
        : paths(std::move(paths)), m_callback(std::move(callback)), m_live(live)
    {
        ++*m_live;
    }
    ~FakeStream() override { --*m_live; }
    void stop() override { stopped = true; }
    // Reports folders as a stream would, unless stopped.
    void report(const QStringList &folders)
    {
        if (!stopped)
            m_callback(folders);
    }

    const QStringList paths;
    std::atomic<bool> stopped{false};

private:
    Callback m_callback;
    int *m_live;
};

// Installs itself as the process's stream factory while it lives; keeps the last stream made.
class FakeStreamFactory : public platform::FileSystemEventStreamFactory {
public:
    FakeStreamFactory() { install(this); }
    ~FakeStreamFactory() override { install(nullptr); }
    std::unique_ptr<platform::FileSystemEventStream>
    make(const QStringList &paths, double latency,
         platform::FileSystemEventStream::Callback callback) override
    {
        if (onMake)
            onMake();
        if (refuse)
            return nullptr;
        ++made;
        lastLatency = latency;
        auto stream = std::make_unique<FakeStream>(paths, std::move(callback), &live);
        last = stream.get();
        return stream;
    }

    // Called first at every make, as the system's factory reads the folders.
    std::function<void()> onMake;
    // Makes no stream while set.
    bool refuse = false;
    int made = 0;
    int live = 0;
    double lastLatency = 0;
    // The stream made last; it may be gone (live tells).
    FakeStream *last = nullptr;
};

// The outline a test works on: shown offscreen, its host callbacks writing into log.
class OutlineFixture {
public:
    OutlineFixture()
    {
        view.setModel(&model);
        controller.setTreeController(&model);
        controller.setOutlineView(&view);
        controller.setViewController(detail);
        controller.setExternalControlsEnabled(controls);
        auto &host = controller.host();
        host.notifySelectionChanged = [this](const OutlineNodePtr &oldNode, const OutlineNodePtr &newNode) {
            log << QStringLiteral("host selection %1>%2").arg(titleOf(oldNode), titleOf(newNode));
        };
        host.notifyMultipleSelectionChanged = [this](const OutlineNodeList &nodes) {
            log << "host multiple " + titlesOf(nodes).join(u',');
        };
        view.resize(300, 400);
        view.show();
    }

    static QString titleOf(const OutlineNodePtr &node) { return node ? node->title() : QStringLiteral("-"); }

    QModelIndex row(const OutlineNodePtr &node) const { return model.indexForNode(node); }
    QStringList selectedTitles() const { return titlesOf(controller.selectedNodes()); }
    // The detail area's one subview.
    QWidget *shownDetail() const
    {
        const QList<QWidget *> children = detail->view()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            if (!child->isHidden())
                return child;
        }
        return nullptr;
    }
    // The open title editor, if any.
    QLineEdit *editor() const
    {
        for (QLineEdit *line : view.viewport()->findChildren<QLineEdit *>()) {
            if (line->isVisible())
                return line;
        }
        return nullptr;
    }

    // The view asks sw_vers for the OS version: its settings file lies below this root.
    testing::ScopedTempRoot tempRoot;
    testing::ManualClock clock;
    QStringList log;
    ZUNOTreeController model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    ZUNOOutlineView view;
    std::shared_ptr<core::ZUNOBaseViewController> detail = std::make_shared<core::ZUNOBaseViewController>();
    std::shared_ptr<ZUNOExternalControls> controls = std::make_shared<ZUNOExternalControls>();
    ZUNOOutlineViewDelegate controller;
};

} // namespace zuno::packaging::outlinetest
