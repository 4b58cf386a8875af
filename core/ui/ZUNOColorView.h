#pragma once
// A ZUNOView that fills itself with a background colour (white when made), below its
// border and its children. Its alpha value fades what it draws itself, not its children.

#include "core/ui/ZUNOView.h"

#include <QColor>

namespace zuno::core {

class ZUNOColorView : public ZUNOView {
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor)

public:
    explicit ZUNOColorView(QWidget *parent = nullptr);

    // An invalid colour fills nothing.
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    double alphaValue() const { return m_alphaValue; }
    void setAlphaValue(double alpha);

    void setWhite();
    void setBlack();
    // RGB 0.875, 0.9, 0.96.
    void setLightBlue();
    // Grey 0.5, 2/3 and 1/3.
    void setGray();
    void setLightGray();
    void setDarkGray();

protected:
    void drawRect(QPainter &painter, const QRect &dirtyRect) override;

private:
    QColor m_backgroundColor = Qt::white;
    double m_alphaValue = 1.0;
};

} // namespace zuno::core
