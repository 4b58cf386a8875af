#include "testing/PrivateXServer.h"

#include "testing/Wait.h"

namespace zuno::testing {

PrivateXServer::PrivateXServer()
{
    // Xvfb writes the display number it took to the descriptor -displayfd names: our pipe.
    // Without -noreset the server resets whenever its last client leaves, and a client that
    // connects meanwhile is refused: a test that connects, leaves and connects again would
    // fail at random.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.setStandardErrorFile(QProcess::nullDevice());
    m_server.start(QStringLiteral("Xvfb"),
                   {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                    QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_server.waitForStarted())
        return;
    QByteArray output;
    waitUntil(
        [&] {
            output += m_server.readAllStandardOutput();
            return output.contains('\n') || m_server.state() != QProcess::Running;
        },
        std::chrono::seconds(20));
    const QByteArray number = output.trimmed();
    bool ok = false;
    number.toInt(&ok);
    if (ok)
        m_display = ':' + number;
}

PrivateXServer::~PrivateXServer()
{
    stop();
}

void PrivateXServer::stop()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    m_server.waitForFinished();
}

} // namespace zuno::testing
