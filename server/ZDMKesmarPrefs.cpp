#include "server/ZDMKesmarPrefs.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMKesmarPrefs::fieldTable()
{
    using R = ZDMKesmarPrefs;
    return std::tuple(
        field(u"ldap", &R::m_ldap), flagDefaultYes(u"gsx", &R::m_gsx),
        field(u"includeFonts", &R::m_includeFonts), field(u"includePlugins", &R::m_includePlugins),
        field(u"includeSWU", &R::m_includeSWU), field(u"calculateSizes", &R::m_calculateSizes),
        field(u"includePackages", &R::m_includePackages), field(u"includeTasks", &R::m_includeTasks),
        field(u"includeAccounts", &R::m_includeAccounts),
        field(u"includeHiddenAccounts", &R::m_includeHiddenAccounts),
        field(u"includePrinters", &R::m_includePrinters), field(u"includeServices", &R::m_includeServices),
        field(u"includeUnixReports", &R::m_includeUnixReports), field(u"fields/field", &R::m_fields),
        field(u"customPaths/customPath", &R::m_customPaths),
        field(u"extensionAttributes/extensionAttribute", &R::m_extensionAttributes));
}

ZDMKesmarPrefs::ZDMKesmarPrefs(const core::ZUNOXmlNode *node) : ZDMBase(node)
{
    inflate(node);
}

void ZDMKesmarPrefs::inflate(const core::ZUNOXmlNode *node)
{
    readFields(node, *this, fieldTable());
}

void ZDMKesmarPrefs::readElement(core::ZUNOXmlElementReader &element)
{
    readElementFields(element, *this, fieldTable());
}

std::shared_ptr<ZDMBase> ZDMKesmarPrefs::newRecord() const
{
    return std::make_shared<ZDMKesmarPrefs>();
}

void ZDMKesmarPrefs::copyFieldsTo(ZDMBase &copy) const
{
    ZDMBase::copyFieldsTo(copy);
    copyFields(*this, copy, fieldTable());
}

} // namespace zuno::server
