#include "messages/helper/HelpPage.h"

#include <QFile>
#include <gtest/gtest.h>

TEST(HelpPage, AsWrittenInTheFixture)
{
    QFile golden(QStringLiteral(ZUNO_HELPER_FIXTURES "/help_page.txt"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(zuno::helper::helpPage(), QString::fromUtf8(golden.readAll()));
}
