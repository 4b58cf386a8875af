#include "messages/helper/ResourceLayout.h"

namespace zuno::helper {

namespace {

// Rows 35 apart from the bottom: buttons, delay popup, progress bar, countdown, then the
// description with room above it for the heading, which the rule's removals take away a row
// (or the heading's 25) at a time.
constexpr ResourceLayout kMessageWindow = {
    .window = {0, 0, 204, 270},
    .heading = {24, 240, 160, 20},
    .description = {24, 175, 160, 40},
    .image = {12, 175, 64, 64},
    .countdown = {24, 117, 240, 17},
    .delayPopup = {24, 47, 160, 26},
    .progressBar = {24, 86, 240, 18},
    .button1 = {110, 12, 82, 28},
    .button2 = {24, 12, 82, 28},
};

// The full-screen content: image above heading above description, centred on each screen.
constexpr ResourceLayout kFullScreen = {
    .window = {0, 0, 640, 460},
    .heading = {40, 230, 560, 70},
    .description = {40, 20, 560, 200},
    .image = {256, 310, 128, 128},
    .countdown = {},
    .delayPopup = {},
    .progressBar = {},
    .button1 = {},
    .button2 = {},
};

} // namespace

const ResourceLayout &resourceLayout(WindowResource resource)
{
    // The heads-up and utility windows differ in their looks, not in their frames.
    static const ResourceLayout table[] = {kMessageWindow, kMessageWindow, kMessageWindow, kFullScreen};
    return table[int(resource)];
}

} // namespace zuno::helper
