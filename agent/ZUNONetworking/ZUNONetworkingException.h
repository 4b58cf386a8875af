#pragma once
// What a synchronous HTTP run raises when it fails ("Networking Error"); a refused range
// (status 416) raises the subclass.

#include "platform/ZUNOException.h"

namespace zuno::agent {

inline const QString ZUNONetworkingErrorName = QStringLiteral("Networking Error");

class ZUNONetworkingException : public ZUNOException {
public:
    explicit ZUNONetworkingException(const QString &reason) : ZUNOException(ZUNONetworkingErrorName, reason)
    {
    }
};

class ZUNONetworkingExceptionRangeNotSatisfiable : public ZUNONetworkingException {
public:
    using ZUNONetworkingException::ZUNONetworkingException;
};

} // namespace zuno::agent
