#include "core/ui/ZUNOBaseAppDelegate.h"

namespace zuno::core {

namespace {

QPointer<ZUNOBaseAppDelegate> &registered()
{
    static QPointer<ZUNOBaseAppDelegate> delegate;
    return delegate;
}

} // namespace

ZUNOBaseAppDelegate::ZUNOBaseAppDelegate(QObject *parent) : QObject(parent) {}

ZUNOBaseAppDelegate::~ZUNOBaseAppDelegate() = default;

platform::OperationQueue &ZUNOBaseAppDelegate::mainQueue()
{
    if (!m_mainQueue)
        m_mainQueue = std::make_unique<platform::OperationQueue>();
    return *m_mainQueue;
}

ZUNOBaseAppDelegate *ZUNOBaseAppDelegate::applicationDelegate()
{
    return registered();
}

void ZUNOBaseAppDelegate::setApplicationDelegate(ZUNOBaseAppDelegate *delegate)
{
    registered() = delegate;
}

} // namespace zuno::core
