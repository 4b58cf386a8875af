#include "server/ZDMComputerPurchasingInfo.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMComputerPurchasingInfo::fields()
{
    using R = ZDMComputerPurchasingInfo;
    return std::tuple(
        field(u"po_number", &R::m_poNumber), field(u"po_date", &R::m_poDate), field(u"vendor", &R::m_vendor),
        field(u"warranty_expires", &R::m_warrantyExpiresDate), field(u"applecare_id", &R::m_appleCareID),
        field(u"lease_expires", &R::m_leaseExpiresDate), field(u"os_applecare_id", &R::m_osAppleCareID),
        field(u"os_applecare_expires", &R::m_osAppleCareExpiresDate), field(u"purchased", &R::m_purchased),
        field(u"leased", &R::m_leased), field(u"life_expectancy", &R::m_lifeExpectancy),
        field(u"purchasing_account", &R::m_purchasingAccount),
        field(u"purchasing_contact", &R::m_purchasingContact), field(u"purchase_price", &R::m_purchasePrice));
}

ZDM_DEFINE_RECORD(ZDMComputerPurchasingInfo, ZDMBase)

} // namespace zuno::server
