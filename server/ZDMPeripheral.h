#pragma once
// A peripheral of a computer ("thisComputer/peripherals/peripheral"). The server's id of the
// peripheral is assetID; objectId is not read. The inventory submission reads these records
// field by field.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMPeripheral : public ZDMBase {
public:
    explicit ZDMPeripheral(const core::ZUNOXmlNode *node = nullptr);

    // 1970-01-01 00:00:00 UTC, the date a peripheral starts with.
    static QDateTime initialDate();

    ZDM_TEXT(type, setType, ZDMFields::emptyText())
    ZDM_TEXT(barCode1, setBarCode1, ZDMFields::emptyText())
    ZDM_TEXT(barCode2, setBarCode2, ZDMFields::emptyText())
    ZDM_TEXT(field0, setField0, ZDMFields::emptyText())
    ZDM_TEXT(field1, setField1, ZDMFields::emptyText())
    ZDM_TEXT(field2, setField2, ZDMFields::emptyText())
    ZDM_TEXT(field3, setField3, ZDMFields::emptyText())
    ZDM_TEXT(field4, setField4, ZDMFields::emptyText())
    ZDM_TEXT(field5, setField5, ZDMFields::emptyText())
    ZDM_TEXT(field6, setField6, ZDMFields::emptyText())
    ZDM_TEXT(poNumber, setPoNumber, ZDMFields::emptyText())
    ZDM_DATE(poDate, setPoDate, initialDate())
    ZDM_TEXT(vendor, setVendor, ZDMFields::emptyText())
    ZDM_DATE(warrantyExpiresDate, setWarrantyExpiresDate, initialDate())
    ZDM_TEXT(appleCareID, setAppleCareID, ZDMFields::emptyText())
    ZDM_DATE(leaseExpiresDate, setLeaseExpiresDate, initialDate())
    ZDM_TEXT(osAppleCareID, setOsAppleCareID)
    ZDM_DATE(osAppleCareExpiresDate, setOsAppleCareExpiresDate)
    // A missing "leased" or "purchased" key reads NO, though a record made without an element
    // is purchased.
    ZDM_FLAG(leased, isLeased, setLeased)
    ZDM_FLAG(purchased, isPurchased, setPurchased, true)
    ZDM_INTEGER(lifeExpectancy, setLifeExpectancy)
    ZDM_TEXT(purchasingAccount, setPurchasingAccount, ZDMFields::emptyText())
    ZDM_TEXT(purchasingContact, setPurchasingContact, ZDMFields::emptyText())
    ZDM_TEXT(purchasePrice, setPurchasePrice, ZDMFields::emptyText())
    ZDM_INTEGER(assetID, setAssetID, -1)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
