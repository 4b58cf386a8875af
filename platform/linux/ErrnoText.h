#pragma once
// The C library's text for an errno value, as the Linux files put it into error messages.

#include <QString>
#include <cstring>

namespace zuno::platform {

inline QString errnoText(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

} // namespace zuno::platform
