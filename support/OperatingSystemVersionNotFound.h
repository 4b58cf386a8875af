#pragma once
// Thrown when the output of sw_vers lacks one of its fields.

#include "platform/ZUNOException.h"

namespace zuno::support {

class OperatingSystemVersionNotFound : public ZUNOException {
public:
    using ZUNOException::ZUNOException;
};

} // namespace zuno::support
