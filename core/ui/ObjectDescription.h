#pragma once
// How the UI kit names a value in its traces and exception reasons: Qt's debug text of it
// ("QColor(ARGB 1, 0.9, 0.8, 0.8)", "zuno::core::ZUNOView(0x55d0c0, name = \"row\")").

#include <QDebug>
#include <QString>

namespace zuno::core {

template <typename T> QString objectDescription(const T &value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

} // namespace zuno::core
