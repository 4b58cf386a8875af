#pragma once
// The catalog application's double, a script named "Ovane" (testing/doubles/Ovane): started,
// it writes who started it and how to "Ovane.record" beside itself, then waits to be ended.

#include "testing/FolderForOtherUsers.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <optional>

namespace zuno::testing {

struct OvaneRecord {
    uint uid = 0;
    qint64 pid = 0;
    qint64 parentPid = 0;
    qint64 processGroup = 0;
    // What its standard input is ("/dev/null").
    QString standardInput;
    QStringList arguments;
    // DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR and
    // ZUNO_OVANE_MARK, those it was given.
    QMap<QString, QString> environment;
};

class OvaneDouble {
public:
    // Puts the double into folder (made when missing) as "<folder>/Ovane". With forAnyUser,
    // it goes instead into a folder of its own that every user can reach and write its record
    // in (testing/FolderForOtherUsers.h), removed with the double: no folder above the test's
    // own is opened to run it as another user.
    explicit OvaneDouble(const QString &folder, bool forAnyUser = false);
    // Ends the double when it runs.
    ~OvaneDouble();
    OvaneDouble(const OvaneDouble &) = delete;
    OvaneDouble &operator=(const OvaneDouble &) = delete;

    QString folder() const { return m_folder; }
    QString path() const { return m_folder + QStringLiteral("/Ovane"); }
    // The record of its start, once it is there, waiting at most timeout for it.
    std::optional<OvaneRecord>
    waitForRecord(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool hasStarted() const;
    // Ends the double (its process alone) when it runs.
    void end();

private:
    std::unique_ptr<FolderForOtherUsers> m_forOthers;
    QString m_folder;
};

} // namespace zuno::testing
