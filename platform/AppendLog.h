#pragma once
// A log file that lines are appended to, each in one write (a file that takes only a part, on
// a disk that is nearly full, is given the rest), so that whole lines from several threads and
// processes land one after another. The descriptor stays open between lines.
//
// Without rotation the file is opened once and kept, whatever other writers do to it. A
// rotating log keeps an eye on its file instead: it looks at it for every line once the file
// may be near the threshold, and otherwise at least once per look interval, so that a line
// mostly costs its write alone. A file that another writer removed or renamed is opened anew
// with the next line; a file that holds the threshold's bytes is rotated before the next line:
// it is compressed with gzip into a new file and checked, the log itself is removed (a log that
// cannot be, such as an append-only or immutable file, is not rotated and no generation copies
// it), the older generations move one step ("<log>.<generations>.gz" is dropped) and the new
// one becomes "<log>.1.gz"; the generation and the next log get the owner, group and mode of
// the log rotated, as far as the rights they are made with reach (root's always do). Every step
// happens in the log's folder as it was opened, so a folder swapped for a link meanwhile leads
// none of it elsewhere. With root's rights, a folder that another user owns is rotated in as
// that user, and one that a group other than root's or everyone may write is not rotated in.
// An exclusive lock on "<log>.lock" keeps two of our processes from rotating at once; the wait
// for it is bounded. A rotation not done (the lock not had in time, the folder refused, a log
// that cannot be removed, a failure) leaves the log as it was and goes to the system log once;
// lines go on into the log open (also when its folder no longer takes a new file) and the
// rotation is tried again once the log has grown by another threshold.
//
// Only a regular file is a log: the file is opened without blocking and looked at on its
// descriptor, so a named pipe, a socket or a device in the log's place holds no line up; it
// takes none either (append fails with "Not a regular file", ENXIO).
//
// Logging never fails for the caller: a line that cannot be written is passed over, and
// append says so, so that the caller may send it elsewhere: when no log could be opened for it,
// and when the log refused it or took only a part (a full disk, an immutable file). Refused
// lines go to the system log once, and again only once the log has taken another threshold's
// bytes (for a log that is not rotated, once it has taken lines again).
// Threads: every operation is safe from any thread. Lines share one lock; opening and rotating
// take it alone, so no line goes to a descriptor being replaced or a log being compressed.
// The folder is made with no lock held, so makeFolder may log, also to this log (a line it
// gives this log before the folder is there finds no log).

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zuno::platform {

class AppendLog {
public:
    // What a log file that this object creates gets.
    struct NewFileRights {
        quint32 owner = 0; // as far as our rights reach; without them the file stays ours
        quint32 group = 0;
        int mode = 0644; // exactly, whatever the umask
    };

    struct Rotation {
        // The size from which the next line rotates the log first.
        qint64 thresholdBytes = 100000000;
        // The compressed generations kept.
        int generations = 10;
        // How long a line waits for another process's rotation before it goes on without one.
        qint64 lockWaitMs = 10000;
        // The file is looked at for every line once it may be within the margin (at most a tenth
        // of the threshold) of the threshold, and otherwise at least once per interval.
        qint64 lookIntervalMs = 100;
        qint64 lookMarginBytes = 10000000;
    };

    struct Options {
        // Whether a symbolic link in the log's place or its folder's is written through (a
        // link in the log's place is never rotated); otherwise such a log is not opened.
        bool followLinks = false;
        // Unset: a new file gets mode 0644 as the umask allows and stays ours.
        std::optional<NewFileRights> newFileRights;
        // Makes the log's folder when it is missing, on the thread of the line that finds it
        // missing (two threads may both call it); unset: the folder and its parents are made as
        // the umask allows.
        std::function<void(const QString &folder)> makeFolder;
        std::optional<Rotation> rotation;
    };

    explicit AppendLog(Options options);
    // A log on a descriptor that is open already (closed with the log); -1 gives a log without
    // one. It is never opened anew or rotated.
    explicit AppendLog(int fileDescriptor);
    ~AppendLog();
    AppendLog(const AppendLog &) = delete;
    AppendLog &operator=(const AppendLog &) = delete;

    // Opens the log at path now, in place of the one open before: makes its folder when it is
    // missing, rotates it when it is due. false when it cannot be opened.
    bool open(const QString &path);
    // Appends line to the log at path, which is opened first when it is not the one open (a log
    // that could not be opened is tried again with each line). A null path stands for the log
    // open now, such as a log on a descriptor. false, with why in error, when no log could be
    // opened for the line or the log did not take it whole.
    bool append(const QString &path, const QByteArray &line, ZUNOError *error = nullptr);
    // The descriptor that lines go to; -1 when no log is open.
    int descriptor() const;
    // The size from which a rotating log is rotated, from the next line on.
    void setRotationThreshold(qint64 bytes);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuno::platform
