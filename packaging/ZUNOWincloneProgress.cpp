/*
 * Gives the progress callback a do-nothing default, so overriding is optional.
 */
#include "packaging/ZUNOWincloneProgress.h"

namespace zuno::packaging {

void ZUNOWincloneProgress::wincloneUpdatedProgress(ZUNOWincloneBundle &, float, const QString &) {}

} // namespace zuno::packaging
