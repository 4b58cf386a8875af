#include "catalog/sdk/OVWebStatusHub.h"

namespace ovane {

OVWebStatusHub &OVWebStatusHub::instance()
{
    static OVWebStatusHub hub;
    return hub;
}

} // namespace ovane
