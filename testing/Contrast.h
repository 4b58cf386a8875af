#pragma once
// The contrast of two colours as the web's accessibility guidelines measure it, from 1 (the
// same) to 21 (black on white): small text reads well from ReadableContrast on.

#include <QColor>
#include <algorithm>
#include <cmath>

namespace zuno::testing {

inline constexpr double ReadableContrast = 4.5;

inline double relativeLuminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

inline double contrastRatio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace zuno::testing
