#include "server/ZDMLikewiseDirectoryBinding.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMLikewiseDirectoryBinding::fields()
{
    return std::tuple<>();
}

ZDM_DEFINE_RECORD(ZDMLikewiseDirectoryBinding, ZDMDirectoryBinding)

} // namespace zuno::server
