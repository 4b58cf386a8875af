#include "platform/LoadableLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace zuno::platform {

QString ourLibraryFolder()
{
    // Where the loader found this library; a file removed since it was loaded keeps the path
    // it had.
    static const QString folder = [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void *>(&ourLibraryFolder), &info) == 0 || !info.dli_fname)
            qFatal("The platform library cannot find its own file.");
        const QFileInfo library(QFile::decodeName(info.dli_fname));
        const QString real = library.canonicalFilePath();
        return real.isEmpty() ? library.absolutePath() : QFileInfo(real).path();
    }();
    return folder;
}

void *symbolInOurLibrary(const QString &library, const char *symbol, QString *why)
{
    const QString path = QDir(ourLibraryFolder()).filePath(QStringLiteral("lib%1.so").arg(library));
    // Every symbol now, so that a library that cannot work fails here and not at a later
    // call; local, so that its symbols resolve nothing else. Loading a loaded library again
    // only counts it once more, and it is never closed.
    void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (why)
            *why = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    ::dlerror();
    void *address = ::dlsym(handle, symbol);
    if (!address && why)
        *why = QStringLiteral("%1 has no %2").arg(path, QLatin1String(symbol));
    return address;
}

} // namespace zuno::platform
