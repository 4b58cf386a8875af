#pragma once
// The size rule of the heads-up and utility windows: from the resource's first frames and
// the lengths of the texts, the frames that let the heading and the description fit, with
// the rows of absent controls taken away. All arithmetic in single precision, as the
// window's frames are.

#include "messages/helper/ResourceLayout.h"

#include <functional>

namespace zuno::helper {

struct SizeRuleInput {
    // Lengths in UTF-16 units; 0 for a missing text.
    int headingLength = 0;
    int descriptionLength = 0;
    bool hasHeading = false;
    bool hasIcon = false;
    // The square size of the image; 0 keeps the resource's.
    int iconSize = 0;
    bool hasButton1Label = false;
    bool hasButton2Label = false;
    bool showCountdown = false;
    bool hasProgressBar = false;
    bool hasDelayOptions = false;
};

// The measures the rule works with: 95.556 for a heading under 10 characters, else 9.5556 per
// character; 1475.35 of area for a description under 10 characters, else 147.535 per character.
float headingWidth(int length);
float textArea(int length);

// The frames after the rule. The description's frame is the one it takes (1.6 times the
// computed width, 10 lower); the heading starts where the description does and is as wide.
ResourceLayout resizeWindow(const ResourceLayout &frames, const SizeRuleInput &input);

// What the texts and the image take, measured with the real font: the rule's fixed width per
// character underestimates a bold heading, and a large icon may reach past the window.
struct ContentNeeds {
    // The heading's width in the window's font; 0 without a heading.
    float headingWidth = 0;
    // The description's height at a width; empty without a description.
    std::function<float(float width)> descriptionHeight;
    bool hasIcon = false;
    // The top of the highest control shown below the text (countdown, popup, bar, buttons).
    float floor = 0;
    // The room the screen gives the window.
    float screenWidth = 0;
    float screenHeight = 0;
};

// The rule's frames kept as the least, grown (never beyond the screen) until the heading, the
// description and the image fit inside the window, above the floor and below the heading.
ResourceLayout growToContent(const ResourceLayout &ruled, const ContentNeeds &needs);

} // namespace zuno::helper
