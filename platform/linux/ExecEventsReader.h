#pragma once
// The thread that reads the exec events (ExecEvents.h) of both groups: it lets other users'
// starts go before any file is looked at (a start whose process has ended is passed on with its
// file alone, described once for a file started again and again); examines each start
// of the user's (its process, ExecEventsStarters.h; its file, opened by handle for that moment
// through ExecEventsMounts.h, or the descriptor the root folder's group gave, closed at once);
// and queues it as a record for the owner's thread, with what went by unexamined.
//
// Per read it takes no more events than the queue has room for, nor than there are descriptors
// to spare (one each: the pidfd the kernel makes as the event is read; two for the descriptor
// group's). Without room it waits for the owner or for descriptors, a tenth of a second at most,
// and then takes one event all the same, so that a process out of descriptors still hears of
// every start (the kernel then gives it without a pidfd: a loss the reader counts) instead of
// falling silent. A failed poll or an exception ends the turn: a loss said once; the reader
// starts again a little later, and after a few failures in a row, without a read between them,
// it ends and says so.
//
// Threads: made and ended on the owner's thread, which takes records and losses; the reader's
// thread runs from start() until the object goes. The queue's lock is held only to add records
// or take them all.

#include "platform/linux/ExecEvents.h"
#include "platform/linux/ExecEventsStarters.h"

#include <QByteArray>
#include <QHash>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct fanotify_event_metadata;

namespace zuno::platform {

class ExecEventsMounts;

class ExecEventsReader {
public:
    struct Sources {
        uint uid = 0;
        int group = -1;     // names files by handle
        int heldGroup = -1; // of the descriptor kind
        // Whether the groups give the kernel's error in place of a descriptor it could not make
        // (FAN_REPORT_FD_ERROR).
        bool reportsErrors = false;
        int proc = -1; // /proc, open
        const ExecEventsMounts *mounts = nullptr;
        std::function<void()> turn; // a test's fault
    };
    explicit ExecEventsReader(Sources sources);
    ~ExecEventsReader();
    ExecEventsReader(const ExecEventsReader &) = delete;
    ExecEventsReader &operator=(const ExecEventsReader &) = delete;

    // Whether its eventfds could be made; else errno says why.
    bool isOpen() const;
    void start();
    // Readable while records or losses wait for the owner.
    int readyDescriptor() const { return m_ready.get(); }

    // The owner's thread: every record waiting, then the losses since the last take.
    std::vector<ExecEvents::Record> takeRecords();
    ExecEvents::Losses takeLosses();

private:
    enum class Kind { Named, Held };
    struct Room {
        int events = 0;
        bool forced = false; // no room, and one event is taken all the same
    };
    void run();
    bool readUntilEnd(int &failuresInARow);
    Room roomForEvents();
    long descriptorTableSize() const;
    static ssize_t readEvents(int group, Kind kind, char *buffer, size_t size, int events);
    int takeEvents(const char *buffer, size_t length, Kind kind, quint64 readAt);
    bool examine(const fanotify_event_metadata &event, Kind kind, quint64 readAt, ExecEvents::Record &record);
    bool describe(ExecEvents::Record &record, const ExecEvents::FileHandle &file,
                  const ExecEvents::FileHandle &folder, const QByteArray &name, int fd) const;
    bool describeEnded(ExecEvents::Record &record, const ExecEvents::FileHandle &file,
                       const ExecEvents::FileHandle &folder, const QByteArray &name, int fd);
    bool waitForEnd(int milliseconds) const;
    void failed(const QString &why, bool ending);

    Sources m_sources;
    ExecEventsStarters m_starters;
    UniqueDescriptor m_wake;  // the reader's end
    UniqueDescriptor m_ready; // records or losses for the owner's thread
    UniqueDescriptor m_room;  // the owner took the records in

    // The reader's alone: the descriptors in use (at most), when that was read, and the
    // descriptors taken by the events read since.
    long m_inUse = 0;
    std::chrono::steady_clock::time_point m_inUseRead{};
    long m_takenSinceInUse = 0;
    // Since when the reader has had no room for want of descriptors.
    std::optional<std::chrono::steady_clock::time_point> m_shortSince;
    // The files of the last starts whose process had ended, by handle (or device and inode): a
    // program started again and again is described once.
    struct EndedFile {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;
        bool script = false;
    };
    QHash<QByteArray, EndedFile> m_endedFiles;

    // Shared by the threads.
    std::mutex m_mutex;
    std::vector<ExecEvents::Record> m_queue; // under m_mutex
    QString m_failure;                       // under m_mutex
    bool m_ended = false;                    // under m_mutex
    std::atomic<int> m_queued{0};
    std::atomic<bool> m_overflowed{false};
    std::atomic<quint64> m_lost{0};
    std::atomic<quint64> m_unattributed{0};
    std::thread m_thread;
};

} // namespace zuno::platform
