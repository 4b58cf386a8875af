#pragma once
// The command-line previewer of the qlmanage stand-in (its main is this function, so tests
// call it in the process), over the package-source outline's preview panel: "-p <paths...>" prints one line
// per file and shows the preview panel over them until it is closed, then answers 0. Every argument after
// "-p" is a path, never an option. Any other use prints the usage to err and answers 1. Needs a GUI
// application; main thread only.

#include <QStringList>
#include <QTextStream>

namespace zuno::standins {

// arguments without the program's name.
int quickLookToolMain(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace zuno::standins
