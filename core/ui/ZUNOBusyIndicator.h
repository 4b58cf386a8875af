#pragma once
// A small spinner: Qt's busy bar, shown only while it turns. Main thread only.

#include <QProgressBar>

namespace zuno::core {

class ZUNOBusyIndicator : public QProgressBar {
    Q_OBJECT

public:
    explicit ZUNOBusyIndicator(QWidget *parent = nullptr);

    void startAnimation() { show(); }
    void stopAnimation() { hide(); }
    bool isAnimating() const { return !isHidden(); }
};

} // namespace zuno::core
