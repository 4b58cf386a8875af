// The size rule on a small resource of round numbers; the expected frames are worked out by
// hand from the rule.

#include "messages/helper/WindowSizeRule.h"

#include <gtest/gtest.h>

using namespace zuno::helper;

namespace {

// y counts upwards from the window's bottom, so the buttons at 10 are the lowest row and the
// heading at 260, 40 below the window's top, is the highest.
constexpr ResourceLayout kFrames = {
    .window = {0, 0, 200, 300},
    .heading = {20, 260, 160, 20},
    .description = {20, 160, 160, 40},
    .image = {10, 160, 50, 50},
    .countdown = {20, 120, 100, 20},
    .delayPopup = {20, 50, 100, 26},
    .progressBar = {20, 90, 100, 20},
    .button1 = {110, 10, 80, 30},
    .button2 = {20, 10, 80, 30},
};

::testing::AssertionResult near(const CocoaRect &actual, const CocoaRect &expected)
{
    // The frames are floats and the expected values are written to three decimals, such as
    // 341.464, so an exact comparison would fail.
    const float tolerance = 0.01f;
    if (std::abs(actual.x - expected.x) < tolerance && std::abs(actual.y - expected.y) < tolerance &&
        std::abs(actual.width - expected.width) < tolerance &&
        std::abs(actual.height - expected.height) < tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.width << ", " << actual.height
           << ") instead of (" << expected.x << ", " << expected.y << ", " << expected.width << ", "
           << expected.height << ")";
}

// Button 1 only, a short description, nothing else.
SizeRuleInput plain()
{
    // Two characters count as ten, the least the rule takes, so this text needs the smallest area.
    SizeRuleInput input;
    input.descriptionLength = 2;
    input.hasButton1Label = true;
    return input;
}

} // namespace

TEST(WindowSizeRule, Measures)
{
    // Both measures count at least 10 characters: 0 and 9 give 10 times 9.5556, or 95.556, while
    // 20 give 191.112. The text area likewise takes 147.535 for each character.
    EXPECT_FLOAT_EQ(headingWidth(0), 95.556f);
    EXPECT_FLOAT_EQ(headingWidth(9), 95.556f);
    EXPECT_FLOAT_EQ(headingWidth(20), 191.112f);
    EXPECT_FLOAT_EQ(textArea(9), 1475.35f);
    EXPECT_FLOAT_EQ(textArea(100), 14753.5f);
}

TEST(WindowSizeRule, EveryControlAndALongTextGrowsTheWindow)
{
    SizeRuleInput input;
    input.headingLength = 5;
    input.hasHeading = true;
    input.descriptionLength = 100;
    input.hasButton1Label = input.hasButton2Label = true;
    input.showCountdown = input.hasProgressBar = input.hasDelayOptions = true;
    const ResourceLayout result = resizeWindow(kFrames, input);
    // Growth by sqrt(14753.5) - sqrt(40 * 160) = 41.464, then 350 wide for two buttons.
    EXPECT_TRUE(near(result.window, {0, 0, 536, 341.464f}));
    // The minimum of 350 adds 150 to the window and makes the text 310 wide; then 0.6 of that,
    // 186, is added to both, which gives 496 for the text and 536 for the window.
    EXPECT_TRUE(near(result.description, {20, 150, 496, 81.464f}));
    EXPECT_TRUE(near(result.heading, {20, 301.464f, 496, 20})) << "stays below the top edge";
    // Both buttons move by the 336 the window gained: 110 becomes 446 and 20 becomes 356, which
    // keeps 10 between them and 10 to the right edge.
    EXPECT_TRUE(near(result.button1, {446, 10, 80, 30})) << "stays at the right edge";
    EXPECT_TRUE(near(result.button2, {356, 10, 80, 30}));
    EXPECT_TRUE(near(result.image, kFrames.image));
    EXPECT_TRUE(near(result.countdown, kFrames.countdown));
    EXPECT_TRUE(near(result.delayPopup, kFrames.delayPopup));
    EXPECT_TRUE(near(result.progressBar, kFrames.progressBar));
}

TEST(WindowSizeRule, AShortTextAndEachAbsentRow)
{
    // The text height falls to 15 (the window loses 25), then fits at 25, 10 lower; then
    // every absent row: heading 25, countdown, progress bar and delay popup 35 each.
    ResourceLayout result = resizeWindow(kFrames, plain());
    // Ten characters need sqrt(1475.35) = 38.41, which is 41.59 less than the frame's 80 and more
    // than its height of 40, hence the floor of 15. The window's height is 300 - 25 - 25 - 3 * 35
    // = 145, its width 200 + 0.6 * 160 = 296.
    EXPECT_TRUE(near(result.window, {0, 0, 296, 145}));
    EXPECT_TRUE(near(result.description, {20, 35, 256, 25}));
    EXPECT_TRUE(near(result.image, {10, 45, 50, 50}));
    EXPECT_TRUE(near(result.progressBar, {20, 55, 100, 20}));
    EXPECT_TRUE(near(result.countdown, {20, 51.5f, 100, 20})) << "between the popup and the image";
    EXPECT_TRUE(near(result.heading, {20, 105, 256, 20}));

    SizeRuleInput noButtons = plain();
    noButtons.hasButton1Label = false;
    result = resizeWindow(kFrames, noButtons);
    // The absent button row takes another 35 off what lies above it: the window goes from 145 to
    // 110, the description from 35 to 0 and the countdown from 51.5 to 16.5.
    EXPECT_TRUE(near(result.window, {0, 0, 296, 110}));
    EXPECT_TRUE(near(result.description, {20, 0, 256, 25}));
    EXPECT_TRUE(near(result.delayPopup, {20, 15, 100, 26}));
    EXPECT_TRUE(near(result.countdown, {20, 16.5f, 100, 20}));

    // Under 10 characters every description counts the same.
    SizeRuleInput nine = plain();
    nine.descriptionLength = 9;
    EXPECT_EQ(resizeWindow(kFrames, nine), resizeWindow(kFrames, plain()));
}

TEST(WindowSizeRule, ALongHeadingWidensTheWindow)
{
    SizeRuleInput nine = plain();
    nine.hasHeading = true;
    nine.headingLength = 9;
    SizeRuleInput twenty = nine;
    twenty.headingLength = 20;
    // Nine characters count as ten, 95.556, and leave the width alone. Twenty add their whole
    // 191.112 to window and text, giving 391.112 and 351.112; 0.6 of the text, 210.667, then
    // brings the window to 601.779.
    EXPECT_FLOAT_EQ(resizeWindow(kFrames, nine).window.width, 296);
    // 191.112 wider, and 0.6 of that again with the description.
    EXPECT_NEAR(resizeWindow(kFrames, twenty).window.width, 296 + 1.6 * 191.112, 0.01);
}

TEST(WindowSizeRule, MinimumWidths)
{
    // Each width is the minimum plus 0.6 of the text, which starts 40 narrower than the window:
    // 275 + 0.6 * 235 = 416. With both controls the larger minimum holds. One button needs no more
    // than the resource's 200.
    const struct {
        const char *what;
        bool button2, countdown;
        float width, descriptionWidth;
    } cases[] = {
        {"one button", false, false, 296, 256},
        {"two buttons: 350", true, false, 536, 496},
        {"a countdown: 275", false, true, 416, 376},
        {"both: 350", true, true, 536, 496},
    };
    for (const auto &c : cases) {
        SizeRuleInput input = plain();
        input.hasButton2Label = c.button2;
        input.showCountdown = c.countdown;
        const ResourceLayout result = resizeWindow(kFrames, input);
        EXPECT_NEAR(result.window.width, c.width, 0.01) << c.what;
        EXPECT_NEAR(result.description.width, c.descriptionWidth, 0.01) << c.what;
    }
}

TEST(WindowSizeRule, AnIconBesideAGrowingText)
{
    SizeRuleInput input;
    input.hasIcon = true;
    input.hasHeading = true;
    input.headingLength = 20;
    input.descriptionLength = 100;
    input.hasButton1Label = input.hasButton2Label = true;
    input.showCountdown = input.hasDelayOptions = true;
    const ResourceLayout result = resizeWindow(kFrames, input);
    // The icon moves the text 50 to the right and takes 50 from its width, leaving 110. The
    // minimum of 350 for two buttons makes that 260, and 0.6 more makes it 416; the same 156
    // brings the window to 506.
    EXPECT_TRUE(near(result.window, {0, 0, 506, 276.464f}));
    EXPECT_TRUE(near(result.description, {70, 115, 416, 81.464f})) << "right of the image";
    EXPECT_TRUE(near(result.image, {10, 150.732f, 50, 50})) << "its centre 10 above the text's";
    EXPECT_TRUE(near(result.countdown, {20, 91.5f, 100, 20}));
    EXPECT_TRUE(near(result.heading, {70, 236.464f, 416, 20}));
}

TEST(WindowSizeRule, AnIconSizeShrinksTheImageAndTheText)
{
    SizeRuleInput input = plain();
    input.hasIcon = true;
    input.iconSize = 30;
    const ResourceLayout result = resizeWindow(kFrames, input);
    EXPECT_TRUE(near(result.image, {10, 40, 30, 30}));
    // The icon's 30 is used in place of the image's 50: the text starts at 20 + 30 = 50 and is 160
    // - 30 = 130 wide, 208 with 0.6 added.
    EXPECT_TRUE(near(result.description, {50, 32.5f, 208, 25})) << "centred on the taller image";
    EXPECT_TRUE(near(result.window, {0, 0, 288, 115}));
    EXPECT_TRUE(near(result.countdown, {20, 49, 100, 20}));
}
