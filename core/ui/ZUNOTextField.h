#pragma once
// A line edit whose text takes one colour while it is enabled and another while disabled
// (by default the palette's text colours for the two states).

#include <QColor>
#include <QLineEdit>

namespace zuno::core {

class ZUNOTextField : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QColor enabledColor READ enabledColor WRITE setEnabledColor)
    Q_PROPERTY(QColor disabledColor READ disabledColor WRITE setDisabledColor)

public:
    explicit ZUNOTextField(QWidget *parent = nullptr);

    // An invalid colour goes back to its default when the state next changes.
    QColor enabledColor() const { return m_enabledColor; }
    void setEnabledColor(const QColor &color) { m_enabledColor = color; }
    QColor disabledColor() const { return m_disabledColor; }
    void setDisabledColor(const QColor &color) { m_disabledColor = color; }

protected:
    // Follows every change of the enabled state, from setEnabled() or from a parent.
    void changeEvent(QEvent *event) override;

private:
    void applyTextColor();

    QColor m_enabledColor;
    QColor m_disabledColor;
};

} // namespace zuno::core
