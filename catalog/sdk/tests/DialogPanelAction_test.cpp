#include "catalog/sdk/DialogPanelAction.h"

#include <gtest/gtest.h>

using ovane::DialogPanelAction;

TEST(DialogPanelAction, OneHelpPageServesReasonsZeroOneThreeAndFour)
{
    const QString help = DialogPanelAction::urlForErrorReason(0);
    EXPECT_TRUE(help.startsWith("https://"));
    for (int reason = 0; reason <= 8; ++reason) {
        const bool hasHelp = reason == 0 || reason == 1 || reason == 3 || reason == 4;
        EXPECT_EQ(DialogPanelAction::urlForErrorReason(reason), hasHelp ? help : QString()) << reason;
    }
    EXPECT_EQ(DialogPanelAction::reasonDictionary().size(), 4);
}
