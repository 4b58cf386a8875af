#pragma once
// What each process started with its execs, as the kernel records it during the exec itself: a
// performance-event ring on every processor receives a record of each exec (the process's new
// name) and of each executable mapping, the program's own file first. The rings are read when
// asked (and when one has filled up again), never at each record, and what they told is kept
// until forgotten; so the program of a process that ended before its exec event was read can
// still be named. It takes root (the performance events of the whole machine); a machine or
// container that refuses them has none. A ring that is full when the kernel has a record for it
// drops the record; the next record that finds room again is preceded by the count of those
// dropped, which drain() answers.
//
// Threads: made and used on one thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

namespace zuno::platform {

class ExecRecords {
public:
    // Records the kernel dropped, a processor's ring being full.
    struct Loss {
        int processor;
        quint64 records;
    };
    struct Program {
        // Without the kernel's mark when the file is gone; null when the kernel could not give
        // the path (longer than PATH_MAX, or no memory for it).
        QString path;
        bool deleted = false;
    };

    // A ring on every processor; none at all when one of them cannot be had (isOpen() false).
    ExecRecords();
    ~ExecRecords();
    ExecRecords(const ExecRecords &) = delete;
    ExecRecords &operator=(const ExecRecords &) = delete;

    bool isOpen() const { return m_descriptor >= 0; }
    // Why the rings could not be had; empty when they are open.
    QString failure() const { return m_failure; }
    // Becomes readable each time three quarters of a ring have been written: drain() then, before
    // it overflows (records that find it full are lost).
    int descriptor() const { return m_descriptor; }
    // Takes in what the rings hold; answers the records the kernel dropped, a ring being full,
    // that an earlier drain had not counted (nothing when none were).
    std::vector<Loss> drain();
    // The program that process pid started with its last exec after sinceNs and at or before
    // atNs (the monotonic clock, as the process connector stamps its events); nothing when no
    // record of it is kept (it is older than what was forgotten, or its records were dropped in
    // a full ring). sinceNs, the process's fork or earlier exec, keeps out the records of an
    // earlier process that had its pid.
    std::optional<Program> programOf(qint64 pid, quint64 sinceNs, quint64 atNs) const;
    // Forgets the records made before ns.
    void forgetBefore(quint64 ns);

private:
    // What the rings told of pid's main thread at atNs: an exec, or an executable mapping of the
    // file at path.
    struct Record {
        enum class Kind : quint8 { Exec, Mapping };
        qint64 pid;
        quint64 atNs;
        Kind kind;
        quint32 path = 0; // a mapping's: its index in m_paths (empty when the kernel gave none)
        bool operator<(const Record &other) const
        {
            return pid != other.pid ? pid < other.pid : atNs < other.atNs;
        }
    };

    // A record taken from the rings by the drain under way, before the drain keeps it: a
    // mapping's path is still the pathLength bytes at record.path in m_drainedPaths.
    struct DrainedRecord {
        Record record;
        quint32 pathLength;
        bool operator<(const DrainedRecord &other) const { return record < other.record; }
    };

    struct Ring {
        int fd = -1;
        char *base = nullptr;
        int processor = 0;
    };

    // Answers the records the kernel dropped before those it read.
    quint64 readRing(const Ring &ring);
    void closeRings();
    quint32 pathIndex(const QByteArray &path);

    std::vector<Ring> m_rings;
    int m_descriptor = -1; // an epoll set of the rings
    QString m_failure;
    size_t m_mappedBytes = 0;
    std::vector<Record> m_records;        // by pid, then time
    std::vector<DrainedRecord> m_drained; // what the drain under way read
    QByteArray m_drainedPaths;
    QList<QByteArray> m_paths; // each program path once
    QHash<QByteArray, quint32> m_pathIndex;
};

} // namespace zuno::platform
