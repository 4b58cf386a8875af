#include "server/ZDMPeripheral.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

QDateTime ZDMPeripheral::initialDate()
{
    static const QDateTime epoch = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    return epoch;
}

auto ZDMPeripheral::fields()
{
    using R = ZDMPeripheral;
    return std::tuple(
        field(u"peripheral_id", &R::m_assetID), field(u"name", &R::m_name),
        field(u"applecare_id", &R::m_appleCareID), field(u"barcode1", &R::m_barCode1),
        field(u"barcode2", &R::m_barCode2), field(u"field_0", &R::m_field0), field(u"field_1", &R::m_field1),
        field(u"field_2", &R::m_field2), field(u"field_3", &R::m_field3), field(u"field_4", &R::m_field4),
        field(u"field_5", &R::m_field5), field(u"field_6", &R::m_field6), field(u"leased", &R::m_leased),
        field(u"lease_expires", &R::m_leaseExpiresDate), field(u"life_expectancy", &R::m_lifeExpectancy),
        field(u"po_date", &R::m_poDate), field(u"po_number", &R::m_poNumber),
        field(u"purchased", &R::m_purchased), field(u"purchase_price", &R::m_purchasePrice),
        field(u"purchasing_account", &R::m_purchasingAccount),
        field(u"purchasing_contact", &R::m_purchasingContact), field(u"type", &R::m_type),
        field(u"vendor", &R::m_vendor), field(u"warranty_expires", &R::m_warrantyExpiresDate),
        field(&R::m_osAppleCareID), field(&R::m_osAppleCareExpiresDate));
}

ZDM_DEFINE_RECORD(ZDMPeripheral, ZDMBase)

} // namespace zuno::server
