#include "server/ZDMPrivilege.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMPrivilege::fields()
{
    return std::tuple();
}

ZDMPrivilege::ZDMPrivilege(const core::ZUNOXmlNode *node) : ZDMBase(node)
{
    inflate(node);
}

void ZDMPrivilege::inflate(const core::ZUNOXmlNode *node)
{
    if (node)
        m_name = ownText(*node);
}

void ZDMPrivilege::readElement(core::ZUNOXmlElementReader &element)
{
    m_name = xmlText(element.readText());
}

ZDM_DEFINE_COPY(ZDMPrivilege, ZDMBase)

} // namespace zuno::server
