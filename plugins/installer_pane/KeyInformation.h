#pragma once
// One key press of the password field as the pane hears of it.

#include <QString>
#include <QtGlobal>

namespace zuno::plugins {

struct KeyInformation {
    // The keyboard modifier bits held (only the log reads them).
    quint64 modifier = 0;
    // The key's text; "\r" for Return and Enter.
    QString key;
    bool isRepeat = false;
};

} // namespace zuno::plugins
