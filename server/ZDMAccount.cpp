#include "server/ZDMAccount.h"

#include "server/ZDMFieldTable.h"

namespace zuno::server {

using namespace ZDMFields;

auto ZDMAccount::fields()
{
    using R = ZDMAccount;
    return std::tuple(field(u"id", &R::m_objectId), field(u"name", &R::m_name), field(&R::m_username),
                      field(&R::m_password), field(&R::m_realname), field(&R::m_home), field(&R::m_hint),
                      field(&R::m_picture), field(&R::m_admin), field(&R::m_archivePath), field(&R::m_action),
                      field(&R::m_archiveHome));
}

ZDM_DEFINE_RECORD(ZDMAccount, ZDMBase)

QString ZDMAccount::description() const
{
    return QStringLiteral("Username: %1, RealName: %2, Password: ********, Home: %3, Hint: %4, Picture: %5, "
                          "Admin %6")
        .arg(described(m_username), described(m_realname), described(m_home), described(m_hint),
             described(m_picture), described(m_admin));
}

bool ZDMAccount::isEqual(const ZDMBase &other) const
{
    const auto *account = dynamic_cast<const ZDMAccount *>(&other);
    return account && equalOrBothNone(m_username, account->m_username) &&
           equalOrBothNone(m_realname, account->m_realname) &&
           equalOrBothNone(m_password, account->m_password) && equalOrBothNone(m_home, account->m_home) &&
           equalOrBothNone(m_hint, account->m_hint) && equalOrBothNone(m_picture, account->m_picture) &&
           equalOrBothNone(m_admin, account->m_admin);
}

core::ZUNOStringHelpers::ComparisonResult ZDMAccount::caseInsensitiveCompare(const ZDMAccount &other) const
{
    return compareCaseInsensitive(m_username, other.m_username);
}

} // namespace zuno::server
