#include "server/ZDMPrinter.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMPrinter::fields()
{
    using R = ZDMPrinter;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name), field(u"cups", &R::m_cups),
                      field(u"uri", &R::m_uri), field(u"contents", &R::m_contents), field(u"gid", &R::m_gid),
                      field(u"model", &R::m_model), field(u"location", &R::m_location),
                      field(u"stage", &R::m_stage), field(u"default", &R::m_makeDefault),
                      field(u"notes", &R::m_notes), field(u"info", &R::m_info),
                      field(u"requirements", &R::m_osRequirements), field(&R::m_action));
}

ZDM_DEFINE_RECORD(ZDMPrinter, ZDMBase)

bool ZDMPrinter::isEqual(const ZDMBase &other) const
{
    const auto *printer = dynamic_cast<const ZDMPrinter *>(&other);
    return printer && equalTexts(m_name, printer->m_name) && equalTexts(m_action, printer->m_action) &&
           m_makeDefault == printer->m_makeDefault;
}

core::ZUNOStringHelpers::ComparisonResult ZDMPrinter::caseInsensitiveCompare(const ZDMPrinter &other) const
{
    return compareCaseInsensitive(m_name, other.m_name);
}

} // namespace zuno::server
