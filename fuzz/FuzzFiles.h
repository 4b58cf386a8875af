#pragma once
// What the fuzz targets of file formats share: one private folder for the process, the input
// written to a file in it (the readers open paths).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

namespace zuno::fuzz {

// A folder of this process's own, removed when it ends.
inline QString scratchFolder()
{
    static QTemporaryDir folder;
    return folder.path();
}

// The bytes as the file name in the scratch folder; its path.
inline QString writeInput(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = scratchFolder() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    return path;
}

// Every path the path map gives lands in the scratch folder: call it from LLVMFuzzerInitialize.
inline void mapPathsIntoScratchFolder()
{
    qputenv("ZUNO_ROOT", QFile::encodeName(scratchFolder() + QStringLiteral("/root")));
}

// The bytes as the whole content of the file at path, its folders made first; a file that
// cannot be written stops the run.
inline void putFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

} // namespace zuno::fuzz
