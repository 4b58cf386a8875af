#pragma once
// A local account whose fields the host fills; only its id and name are read from an element.
// Accounts compare by their seven account texts and sort by user name.

#include "server/ZDMBase.h"

namespace zuno::server {

class ZDMAccount : public ZDMBase {
public:
    explicit ZDMAccount(const core::ZUNOXmlNode *node = nullptr);

    ZDM_TEXT(username, setUsername)
    ZDM_TEXT(password, setPassword)
    ZDM_TEXT(realname, setRealname)
    ZDM_TEXT(home, setHome)
    ZDM_TEXT(hint, setHint)
    ZDM_TEXT(picture, setPicture)
    // A text, not a flag.
    ZDM_TEXT(admin, setAdmin)
    ZDM_TEXT(archivePath, setArchivePath)
    ZDM_TEXT(action, setAction)
    ZDM_TEXT(archiveHome, setArchiveHome)

    // "Username: %@, RealName: %@, Password: ********, Home: %@, Hint: %@, Picture: %@, Admin %@";
    // the password is never shown, whatever it is; a none text shows as "(null)".
    QString description() const;
    // Another account whose username, realname, password, home, hint, picture and admin are
    // the same texts, a none matching only a none.
    bool isEqual(const ZDMBase &other) const override;
    // By username without regard to case; a none username first.
    core::ZUNOStringHelpers::ComparisonResult caseInsensitiveCompare(const ZDMAccount &other) const;

    ZDM_RECORD_STEPS
};

} // namespace zuno::server
