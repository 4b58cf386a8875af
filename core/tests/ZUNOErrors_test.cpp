/*
 * Checks the two ways of making a ZUNOError from a code, an object key and a message: buildError
 * fills an out parameter, while buildErrorWithErrCode returns the error.
 */
#include "core/ZUNOErrors.h"

#include <gtest/gtest.h>

using namespace zuno;
using namespace zuno::core;

TEST(ZUNOErrors, BuildErrorStoresTwoEntriesAndAnswersNo)
{
    ZUNOError error;
    // False goes with a filled error. Its two entries are the message, which
    // localizedDescription() gives back, and the object key, whose value is the fixed marker.
    EXPECT_FALSE(ZUNOErrors::buildError(&error, 1101, ZUNOCoreTaskObjectKey,
                                        QStringLiteral("Task executable path not found: '%1'").arg("/x")));
    EXPECT_EQ(error.domain(), "com.zunosoftware.core.errors");
    EXPECT_EQ(error.code(), 1101);
    EXPECT_EQ(error.userInfo().size(), 2);
    EXPECT_EQ(error.localizedDescription(), "Task executable path not found: '/x'");
    EXPECT_EQ(error.userInfo().value(ZUNOCoreTaskObjectKey).toString(), ZUNOErrorsMarker);
}

TEST(ZUNOErrors, BuildErrorWithoutOutParameterAnswersYes)
{
    EXPECT_TRUE(ZUNOErrors::buildError(nullptr, 1101, ZUNOCoreTaskObjectKey, QStringLiteral("x")));
}

TEST(ZUNOErrors, BuildErrorWithErrCodeReturnsTheSameError)
{
    const ZUNOError error =
        ZUNOErrors::buildErrorWithErrCode(1101, ZUNOCoreSshObjectKey, QStringLiteral("m"));
    EXPECT_EQ(error.userInfo().size(), 2);
    EXPECT_EQ(error.code(), 1101);
    EXPECT_EQ(error.userInfo().value(NSLocalizedDescriptionKey).toString(), "m");
    EXPECT_TRUE(error.userInfo().contains(ZUNOCoreSshObjectKey));
}
