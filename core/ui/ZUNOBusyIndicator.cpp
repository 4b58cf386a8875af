#include "core/ui/ZUNOBusyIndicator.h"

namespace zuno::core {

ZUNOBusyIndicator::ZUNOBusyIndicator(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 0);
    setTextVisible(false);
    setFixedSize(32, 12);
    hide();
}

} // namespace zuno::core
