#pragma once
// Thrown by a verb whose command line cannot be used (from validateOptions); the program
// prints the syntax message with the reason and ends with status 1.

#include "platform/ZUNOException.h"

namespace zuno::agent {

class InvalidSyntaxException : public ZUNOException {
public:
    explicit InvalidSyntaxException(const QString &reason)
        : ZUNOException(QStringLiteral("InvalidSyntaxException"), reason)
    {
    }
};

} // namespace zuno::agent
