#include "messages/helper/WindowSizeRule.h"

#include <algorithm>
#include <cmath>

namespace zuno::helper {

namespace {

constexpr float kRow = 35;

// The frames the rule changes, W, D, I, C, P and B, and the text height H.
struct Work {
    CocoaRect &window;
    CocoaRect &description;
    CocoaRect &image;
    CocoaRect &countdown;
    CocoaRect &delayPopup;
    CocoaRect &progressBar;
    float textHeight = 0;
};

void applyIconSize(Work &w, int size)
{
    const float s = float(size);
    const float dx = w.image.width - s;
    const float dy = w.image.height - s;
    w.description.width -= dx + 10;
    w.window.width -= dx;
    w.window.height -= dy;
    w.description.height -= dy;
    w.image.width = s;
    w.image.height = s;
}

void settleTextHeight(Work &w, float area)
{
    const float d = w.description.height;
    if (d - (std::sqrt(w.description.width * d) - std::sqrt(area)) < 15) {
        w.window.height -= float(int(d - 15));
        w.textHeight = 15;
    } else {
        w.textHeight = d;
    }
}

// Grows the text when its area does not fit, else fits its height to the text.
void growOrFit(Work &w, float area, bool imageRises)
{
    const float available = w.textHeight * w.description.width;
    if (area > available) {
        const float g = std::sqrt(area) - std::sqrt(available);
        w.description.width = w.description.width + g;
        w.textHeight = w.textHeight + g;
        w.window.width += g;
        w.window.height += g;
        return;
    }
    const float fitted = std::max(25.0f, area / w.description.width + 10);
    w.description.y += w.textHeight - fitted;
    if (imageRises)
        w.image.y += w.textHeight - fitted;
    w.textHeight = fitted;
}

void layOutWithoutIcon(Work &w, float heading, float area)
{
    if (heading > 150) {
        w.window.width += heading;
        w.description.width += heading;
    }
    growOrFit(w, area, true);
}

void layOutWithIcon(Work &w, float heading, float area)
{
    w.window.width += w.image.width;
    w.description.x += w.image.width;
    if (heading > w.image.width + 150) {
        const float previous = w.window.width;
        w.window.width = heading;
        w.description.width += heading - previous;
    }
    growOrFit(w, area, false);
    const float h = w.textHeight;
    w.image.y = w.description.y + h - w.image.height;
    if (w.image.height > h)
        w.description.y = w.image.y + w.image.height / 2 - h / 2;
    else
        w.image.y = w.description.y + h / 2 + 10 - w.image.height / 2;
    w.window.height -= 30;
}

void keepMinimumWidth(Work &w, float minimum)
{
    if (w.window.width >= minimum)
        return;
    w.description.width += minimum - w.window.width;
    w.window.width = minimum;
}

void lower(std::initializer_list<CocoaRect *> frames, float by)
{
    for (CocoaRect *frame : frames)
        frame->y -= by;
}

void removeAbsentRows(Work &w, const SizeRuleInput &input)
{
    if (!input.hasHeading)
        w.window.height -= 25;
    if (!input.showCountdown) {
        w.window.height -= kRow;
        lower({&w.description, &w.image}, kRow);
    }
    if (!input.hasProgressBar) {
        w.window.height -= kRow;
        lower({&w.image, &w.description, &w.countdown}, kRow);
    }
    if (!input.hasDelayOptions) {
        w.window.height -= kRow;
        lower({&w.image, &w.progressBar, &w.description, &w.countdown}, kRow);
    }
    if (!input.hasButton1Label && !input.hasButton2Label) {
        w.window.height -= kRow;
        lower({&w.delayPopup, &w.image, &w.progressBar, &w.description}, kRow);
        w.countdown.y -= 30;
    }
}

// Keeps a pinned control's distance from the window's top or right edge.
void keepFromTop(CocoaRect &frame, const CocoaRect &before, const CocoaRect &after)
{
    frame.y += after.height - before.height;
}

void keepFromRight(CocoaRect &frame, const CocoaRect &before, const CocoaRect &after)
{
    frame.x += after.width - before.width;
}

} // namespace

float headingWidth(int length)
{
    return length < 10 ? 95.556f : float(length) * 9.5556f;
}

float textArea(int length)
{
    return length < 10 ? 1475.35f : float(length) * 147.535f;
}

ResourceLayout resizeWindow(const ResourceLayout &frames, const SizeRuleInput &input)
{
    ResourceLayout result = frames;
    Work w{result.window,    result.description, result.image,
           result.countdown, result.delayPopup,  result.progressBar};
    const float heading = headingWidth(input.headingLength);
    const float area = textArea(input.descriptionLength);

    if (input.iconSize > 0)
        applyIconSize(w, input.iconSize);
    settleTextHeight(w, area);
    if (input.hasIcon)
        layOutWithIcon(w, heading, area);
    else
        layOutWithoutIcon(w, heading, area);
    if (input.hasButton1Label && input.hasButton2Label)
        keepMinimumWidth(w, 350);
    if (input.showCountdown)
        keepMinimumWidth(w, 275);
    removeAbsentRows(w, input);
    if (!input.hasProgressBar) {
        const float r = w.image.height >= w.textHeight ? w.image.y : w.description.y;
        w.countdown.y = (w.delayPopup.y + 26 + r) / 2 - 9;
    }

    const float computedWidth = w.description.width;
    w.window.width += 0.6f * computedWidth;
    w.description = {w.description.x, w.description.y - 10, 1.6f * computedWidth, w.textHeight};
    result.heading.x = w.description.x;
    result.heading.width = w.description.width;
    keepFromTop(result.heading, frames.window, result.window);
    keepFromRight(result.button1, frames.window, result.window);
    keepFromRight(result.button2, frames.window, result.window);
    return result;
}

namespace {

// Room between the texts, the image and the window's edges when the window grows for them.
constexpr float kGap = 4;

// Moves the text block (heading, description, image) up by d, the window growing with it.
void raiseText(ResourceLayout &l, float d)
{
    l.window.height += d;
    l.heading.y += d;
    l.description.y += d;
    l.image.y += d;
}

} // namespace

ResourceLayout growToContent(const ResourceLayout &ruled, const ContentNeeds &needs)
{
    ResourceLayout l = ruled;
    const auto roomAcross = [&] { return std::max(0.0f, needs.screenWidth - l.window.width); };
    const auto roomUp = [&] { return std::max(0.0f, needs.screenHeight - l.window.height); };

    // The heading on one line: the window, the texts and the right-pinned buttons widen.
    const float wider = std::min(needs.headingWidth + kGap - l.heading.width, roomAcross());
    if (needs.headingWidth > 0 && wider > 0) {
        l.window.width += wider;
        l.heading.width += wider;
        l.description.width += wider;
        l.button1.x += wider;
        l.button2.x += wider;
    }
    // The image inside the window's right edge.
    const float past = std::min(l.image.right() + kGap - l.window.width, roomAcross());
    if (needs.hasIcon && past > 0)
        l.window.width += past;

    // The description's whole text: it grows upwards, the heading with it.
    if (needs.descriptionHeight) {
        const float taller =
            std::min(needs.descriptionHeight(l.description.width) - l.description.height, roomUp());
        if (taller > 0) {
            l.window.height += taller;
            l.heading.y += taller;
            l.description.height += taller;
            l.image.y += taller / 2;
        }
    }
    // Text and image above the floor, the heading above both, and all below the top edge.
    float bottom = l.description.y;
    float top = l.description.top();
    if (needs.hasIcon) {
        bottom = std::min(bottom, l.image.y);
        top = std::max(top, l.image.top());
    }
    const float lift = std::min(needs.floor + kGap - bottom, roomUp());
    if (lift > 0) {
        raiseText(l, lift);
        top += lift;
    }
    if (needs.headingWidth > 0) {
        const float headingUp = std::min(top + kGap - l.heading.y, roomUp());
        if (headingUp > 0) {
            l.heading.y += headingUp;
            l.window.height += headingUp;
        }
        top = l.heading.top();
    }
    l.window.height = std::max(l.window.height, std::min(top + kGap, needs.screenHeight));
    return l;
}

} // namespace zuno::helper
