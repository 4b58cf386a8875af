#include "packaging/outline/ZUNOQuickLook.h"

#include "core/ZUNOLocalTask.h"
#include "core/ZUNOOsInfo.h"
#include "platform/Trace.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace zuno::packaging {

std::shared_ptr<ZUNOQuickLook> ZUNOQuickLook::quickLookFiles(const QStringList &paths, QWidget *window,
                                                             QWidget *keyTarget)
{
    std::shared_ptr<ZUNOQuickLook> quickLook = create(paths);
    quickLook->show(window, keyTarget);
    return quickLook;
}

std::shared_ptr<ZUNOQuickLook> ZUNOQuickLook::quickLookFiles(const QStringList &paths, QWidget *window)
{
    return quickLookFiles(paths, window, nullptr);
}

std::shared_ptr<ZUNOQuickLook> ZUNOQuickLook::quickLookFile(const QString &path, QWidget *window)
{
    return quickLookFiles({path}, window);
}

std::shared_ptr<ZUNOQuickLook> ZUNOQuickLook::create(const QStringList &paths)
{
    return std::make_shared<ZUNOQuickLook>(CreationKey(), paths);
}

ZUNOQuickLook::ZUNOQuickLook(CreationKey, const QStringList &paths)
{
    setFilePaths(paths);
    core::ZUNOOsInfo info;
    info.update();
    m_useAPI = core::ZUNOOsInfo::isVersion(info.osVersion(), QStringLiteral("10.6"));
}

ZUNOQuickLook::~ZUNOQuickLook() = default;

void ZUNOQuickLook::setFilePaths(const QStringList &paths)
{
    if (paths == m_filePaths && m_previewItems.size() == paths.size())
        return;
    m_filePaths = paths;
    m_previewItems.clear();
    for (const QString &path : paths)
        m_previewItems << std::make_shared<ZUNOQuickLookItem>(QUrl::fromLocalFile(path));
}

void ZUNOQuickLook::updateDisplay()
{
    if (m_useAPI && ZUNOPreviewPanel::sharedPreviewPanelExists())
        ZUNOPreviewPanel::sharedPreviewPanel()->reloadData();
}

void ZUNOQuickLook::show(QWidget *window, QWidget *keyTarget)
{
    m_keyTarget = keyTarget;
    showQuickLook(window);
}

void ZUNOQuickLook::showQuickLook(QWidget *window)
{
    if (m_showing) {
        updateDisplay();
        return;
    }
    if (!m_useAPI) {
        // Its output and status tell nothing the user does not see.
        core::ZUNOLocalTask task(QStringLiteral("/usr/bin/qlmanage"),
                                 QStringList{QStringLiteral("-p")} + m_filePaths);
        task.runWithInputData(QByteArray());
        return;
    }
    const std::shared_ptr<ZUNOQuickLook> self = shared_from_this();
    if (ZUNOResponderChain::nextResponder(window) != self) {
        m_nextResponder = ZUNOResponderChain::nextResponder(window);
        ZUNOResponderChain::setNextResponder(window, self);
    }
    m_parentWindow = window;
    ZUNOPreviewPanel::sharedPreviewPanel()->makeKeyAndOrderFront(window);
}

bool ZUNOQuickLook::acceptsPreviewPanelControl(ZUNOPreviewPanel &)
{
    return true;
}

void ZUNOQuickLook::beginPreviewPanelControl(ZUNOPreviewPanel &panel)
{
    panel.setDataSource(this);
    panel.setDelegate(this);
    m_showing = true;
}

void ZUNOQuickLook::endPreviewPanelControl(ZUNOPreviewPanel &panel)
{
    panel.setDataSource(nullptr);
    panel.setDelegate(nullptr);
    m_showing = false;
    if (!m_parentWindow || ZUNOResponderChain::nextResponder(m_parentWindow) != shared_from_this()) {
        ZUNO_TRACE_ERROR(QStringLiteral("Did not remove QuickLook delegate from responder chain"));
        return;
    }
    ZUNOResponderChain::setNextResponder(m_parentWindow, m_nextResponder.lock());
    m_parentWindow = nullptr;
}

int ZUNOQuickLook::numberOfPreviewItems(ZUNOPreviewPanel &)
{
    return int(m_previewItems.size());
}

QUrl ZUNOQuickLook::previewItemUrlAt(ZUNOPreviewPanel &, int index)
{
    return index >= 0 && index < m_previewItems.size() ? m_previewItems.at(index)->previewItemURL() : QUrl();
}

bool ZUNOQuickLook::handleEvent(ZUNOPreviewPanel &, QKeyEvent *event)
{
    if (!m_parentWindow || !m_keyTarget || event->type() != QEvent::KeyPress)
        return false;
    QCoreApplication::sendEvent(m_keyTarget, event);
    return true;
}

} // namespace zuno::packaging
