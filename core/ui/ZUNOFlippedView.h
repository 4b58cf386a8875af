#pragma once
// A ZUNOView that says it is flipped.

#include "core/ui/ZUNOView.h"

namespace zuno::core {

class ZUNOFlippedView : public ZUNOView {
    Q_OBJECT

public:
    explicit ZUNOFlippedView(QWidget *parent = nullptr);
};

} // namespace zuno::core
