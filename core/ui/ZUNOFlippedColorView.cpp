#include "core/ui/ZUNOFlippedColorView.h"

namespace zuno::core {

ZUNOFlippedColorView::ZUNOFlippedColorView(QWidget *parent) : ZUNOColorView(parent)
{
    setFlipped(true);
}

} // namespace zuno::core
