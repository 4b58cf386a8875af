#include "support/ZUNOUUID.h"

#include <QUuid>

namespace zuno::support::ZUNOUUID {

QString stringFromRandomUUID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace zuno::support::ZUNOUUID
