#include "platform/TerminationWatcher.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>
#include <utility>

namespace zuno::platform {

namespace {

sigset_t terminationSignals(TerminationWatcher::Requests requests)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    if (requests == TerminationWatcher::Requests::TerminateAndInterrupt)
        sigaddset(&set, SIGINT);
    return set;
}

} // namespace

TerminationWatcher::TerminationWatcher(std::function<void()> terminationRequested, Requests requests)
    : m_terminationRequested(std::move(terminationRequested)), m_requests(requests)
{
    const sigset_t set = terminationSignals(m_requests);
    // A signal that is not blocked would still run its default action (ending the process)
    // before the descriptor could report it.
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    m_descriptor = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_descriptor < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    if (QAbstractEventDispatcher::instance())
        startWatching();
}

void TerminationWatcher::startWatching()
{
    if (m_descriptor < 0 || m_notifier)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_descriptor, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readRequests(); });
    // Requests that came before the notifier are read at the next turn of the event loop.
    QMetaObject::invokeMethod(
        m_notifier.get(), [this] { readRequests(); }, Qt::QueuedConnection);
}

TerminationWatcher::~TerminationWatcher()
{
    if (m_descriptor < 0)
        return;
    m_notifier.reset();
    ::close(m_descriptor);
    const sigset_t set = terminationSignals(m_requests);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void TerminationWatcher::readRequests()
{
    signalfd_siginfo info;
    while (::read(m_descriptor, &info, sizeof info) == ssize_t(sizeof info))
        m_terminationRequested();
}

} // namespace zuno::platform
