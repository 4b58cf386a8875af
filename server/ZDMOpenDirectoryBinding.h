#pragma once
// A binding to an Open Directory server, with its connection and use settings.

#include "server/ZDMDirectoryBinding.h"

namespace zuno::server {

class ZDMOpenDirectoryBinding : public ZDMDirectoryBinding {
public:
    explicit ZDMOpenDirectoryBinding(const core::ZUNOXmlNode *node = nullptr);

    ZDM_FLAG(encryptUsingSSL, isEncryptUsingSSL, setEncryptUsingSSL)
    ZDM_FLAG(performSecureBind, isPerformSecureBind, setPerformSecureBind)
    ZDM_FLAG(useForAuthentication, isUseForAuthentication, setUseForAuthentication)
    ZDM_FLAG(useForContacts, isUseForContacts, setUseForContacts)

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
