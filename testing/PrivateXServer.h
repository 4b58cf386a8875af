#pragma once
// A private X server for one test: Xvfb on a display number it chooses itself, reachable only
// through its local socket.

#include <QByteArray>
#include <QProcess>

namespace zuno::testing {

class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // As DISPLAY spells it (":N").
    QByteArray display() const { return m_display; }
    // Ends the server, as a session that goes away does.
    void stop();

private:
    QProcess m_server;
    QByteArray m_display;
};

} // namespace zuno::testing
