#include "core/ZUNOTaskDispatcher.h"

#include "core/ZUNOString.h"
#include "core/ZUNOTaskRunner.h"

namespace zuno::core {

ZUNOTaskDispatcher::~ZUNOTaskDispatcher()
{
    stopListening();
}

void ZUNOTaskDispatcher::addExpectedResponse(std::shared_ptr<ZUNOTaskResponse> response)
{
    m_expectedResponses.push_back(std::move(response));
}

void ZUNOTaskDispatcher::startListening(ZUNOTaskRunner *runner)
{
    stopListening();
    m_taskRunner = runner;
    if (!runner)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    m_stdoutObserver =
        center.addObserver(runner->outNotification(), nullptr, [this](const platform::Notification &n) {
            notifyStdoutWithString(n.userInfo.value(ZUNOTaskRunnerStdoutKey).toString());
        });
    m_stderrObserver =
        center.addObserver(runner->errNotification(), nullptr, [this](const platform::Notification &n) {
            notifyStderrWithString(n.userInfo.value(ZUNOTaskRunnerStderrKey).toString());
        });
}

void ZUNOTaskDispatcher::stopListening()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    for (auto *token : {&m_stdoutObserver, &m_stderrObserver}) {
        if (*token)
            center.removeObserver(*token);
        *token = 0;
    }
    m_taskRunner = nullptr;
}

void ZUNOTaskDispatcher::notifyStdoutWithString(const QString &text)
{
    textReceived(ZUNOTaskResponse::StdoutStream, text);
}

void ZUNOTaskDispatcher::notifyStderrWithString(const QString &text)
{
    textReceived(ZUNOTaskResponse::StderrStream, text);
}

void ZUNOTaskDispatcher::textReceived(int stream, const QString &text)
{
    if (text.isEmpty())
        return;
    bufferFor(stream) += text;
    processExpectedResponse(stream);
}

QString &ZUNOTaskDispatcher::bufferFor(int stream)
{
    return stream == ZUNOTaskResponse::StderrStream ? m_stderrText : m_stdoutText;
}

void ZUNOTaskDispatcher::processExpectedResponse(int stream)
{
    if (bufferFor(stream).contains(ZUNOTaskDispatcherDone)) {
        for (int each : {int(ZUNOTaskResponse::StdoutStream), int(ZUNOTaskResponse::StderrStream)}) {
            if (!ZUNOString::trim(bufferFor(each)).isEmpty())
                processExpectedResponse(bufferFor(each), each, true);
        }
    }
    // What done mode consumed is gone from the buffer and is not matched a second time.
    processExpectedResponse(bufferFor(stream), stream, false);
}

void ZUNOTaskDispatcher::processExpectedResponse(const QString &text, int stream, bool done)
{
    QString current = text;
    bool matchedInCall = false;
    bool matchedInPass = true;
    while (matchedInPass && !current.isEmpty()) {
        matchedInPass = false;
        // A handler may change the list; the pass goes over the responses it started with.
        const auto responses = m_expectedResponses;
        for (const auto &response : responses) {
            if (response->responseType() != ZUNOTaskResponse::EitherStream &&
                response->responseType() != stream)
                continue;
            if (response->responseString() == ZUNOTaskResponseAny && !(done && !matchedInCall))
                continue;
            QString before;
            QString after;
            if (!expectedResponseMatches(*response, current, &before, &after))
                continue;
            response->setResponseType(stream);
            bufferFor(stream) = after;
            if (const auto handler = response->handler())
                handler(*response, before);
            current = after;
            matchedInCall = true;
            matchedInPass = true;
            break;
        }
    }
}

bool ZUNOTaskDispatcher::expectedResponseMatches(const ZUNOTaskResponse &response, const QString &text,
                                                 QString *before, QString *after)
{
    const QString expected = response.responseString();
    if (expected == ZUNOTaskResponseAny) {
        *before = text;
        after->clear();
        return true;
    }
    // An empty text is found nowhere, as the platform's search has it; matching it would
    // fire its handler for ever.
    if (expected.isEmpty())
        return false;
    const qsizetype at = text.indexOf(expected, 0, Qt::CaseInsensitive);
    if (at < 0)
        return false;
    *before = text.left(at);
    *after = text.mid(at + expected.size());
    return true;
}

} // namespace zuno::core
