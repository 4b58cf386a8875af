#pragma once
// A ZUNOColorView that says it is flipped.

#include "core/ui/ZUNOColorView.h"

namespace zuno::core {

class ZUNOFlippedColorView : public ZUNOColorView {
    Q_OBJECT

public:
    explicit ZUNOFlippedColorView(QWidget *parent = nullptr);
};

} // namespace zuno::core
