#pragma once
// GoogleTest printers for the geometry and colour types of the UI kit's tests, so that a
// failed comparison shows "(1, 1) 282 x 418" rather than bytes.

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <ostream>

inline void PrintTo(const QPoint &point, std::ostream *os)
{
    *os << "(" << point.x() << ", " << point.y() << ")";
}

inline void PrintTo(const QSize &size, std::ostream *os)
{
    *os << size.width() << " x " << size.height();
}

inline void PrintTo(const QRect &rect, std::ostream *os)
{
    PrintTo(rect.topLeft(), os);
    *os << " ";
    PrintTo(rect.size(), os);
}

inline void PrintTo(const QColor &color, std::ostream *os)
{
    *os << color.name(QColor::HexArgb).toStdString();
}
