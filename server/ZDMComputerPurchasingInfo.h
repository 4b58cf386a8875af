#pragma once
// Purchasing information about the computer a configuration document was made for
// ("thisComputer/computer_purchasing_info").

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMComputerPurchasingInfo : public ZDMBase {
public:
    explicit ZDMComputerPurchasingInfo(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(poNumber, setPoNumber)
    ZDM_DATE(poDate, setPoDate)
    ZDM_TEXT(vendor, setVendor)
    ZDM_DATE(warrantyExpiresDate, setWarrantyExpiresDate)
    ZDM_TEXT(appleCareID, setAppleCareID)
    ZDM_DATE(leaseExpiresDate, setLeaseExpiresDate)
    ZDM_TEXT(osAppleCareID, setOsAppleCareID)
    ZDM_DATE(osAppleCareExpiresDate, setOsAppleCareExpiresDate)
    ZDM_FLAG(purchased, isPurchased, setPurchased)
    ZDM_FLAG(leased, isLeased, setLeased)
    // The leading number of the server's text ("4 years" is 4).
    ZDM_INTEGER(lifeExpectancy, setLifeExpectancy)
    ZDM_TEXT(purchasingAccount, setPurchasingAccount)
    ZDM_TEXT(purchasingContact, setPurchasingContact)
    ZDM_TEXT(purchasePrice, setPurchasePrice)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
