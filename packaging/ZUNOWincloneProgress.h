#pragma once
// Receives a disk-image capture's progress, always on the main thread.

#include <QString>

namespace zuno::packaging {

class ZUNOWincloneBundle;

class ZUNOWincloneProgress {
public:
    virtual ~ZUNOWincloneProgress() = default;
    // progress is a percentage, or -1 for a phase of unknown length.
    virtual void wincloneUpdatedProgress(ZUNOWincloneBundle &winclone, float progress,
                                         const QString &activity);
};

} // namespace zuno::packaging
