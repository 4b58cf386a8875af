#include "catalog/engine/OVDeployableLink.h"

#include <gtest/gtest.h>

namespace ovane {
namespace {

struct LinkCase {
    const char *link;
    OVLinkParameters expected;
};

TEST(OVDeployableLink, ParsesParametersByItsOwnRules)
{
    const LinkCase cases[] = {
        {"ovane://product=12&entity=policy", {{"product", "12"}, {"entity", "policy"}}},
        // The host and the "?" stay part of the first key.
        {"ovane://showpolicy?product=12&entity=patchpolicy",
         {{"showpolicy?product", "12"}, {"entity", "patchpolicy"}}},
        // "+" is a blank, escapes are UTF-8; a second "=" ends the value.
        {"ovane://name=Big+Caf%C3%A9%20App&x=a=b", {{"name", "Big Café App"}, {"x", "a"}}},
        // A later key replaces an earlier one; parts without "=" are skipped.
        {"ovane://a=1&flag&a=2", {{"a", "2"}}},
        // Only the piece up to a second "://" counts.
        {"ovane://a=1&u=http://host/x&b=2", {{"a", "1"}, {"u", "http"}}},
        {"product=7", {{"product", "7"}}},
        // Not a URL: nothing.
        {"ovane://product=12 &entity=policy", {}},
        {"", {}},
    };
    for (const LinkCase &c : cases)
        EXPECT_EQ(parseParamsFromUrl(QString::fromUtf8(c.link)), c.expected) << c.link;
}

TEST(OVDeployableLink, ReadsYesNoValuesByTheirFirstCharacter)
{
    const OVLinkParameters parameters = {{"y", "yes"}, {"T", "TRUE"},  {"d", "7"}, {"n", "no"},
                                         {"z", "0"},   {"f", "false"}, {"e", ""}};
    for (const char *key : {"y", "T", "d"})
        EXPECT_TRUE(linkBoolValue(parameters, QString::fromLatin1(key))) << key;
    for (const char *key : {"n", "z", "f", "e", "missing"})
        EXPECT_FALSE(linkBoolValue(parameters, QString::fromLatin1(key))) << key;
}

} // namespace
} // namespace ovane
