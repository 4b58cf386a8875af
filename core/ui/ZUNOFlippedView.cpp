#include "core/ui/ZUNOFlippedView.h"

namespace zuno::core {

ZUNOFlippedView::ZUNOFlippedView(QWidget *parent) : ZUNOView(parent)
{
    setFlipped(true);
}

} // namespace zuno::core
