// Preference files as another program, or a person, may leave them: read through the store
// and every typed getter without a crash; a file that is no dictionary is an error that
// names it, and stays as it is.
#include "core/ZUNOPreferences.h"
#include "fuzz/FuzzFiles.h"
#include "fuzz/FuzzInput.h"
#include "platform/PreferenceStore.h"

#include <QFile>

using namespace zuno;
using platform::PreferenceStore;

namespace {

const QString kDomain = QStringLiteral("com.zunosoftware.fuzz");

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::mapPathsIntoScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    PreferenceStore store(kDomain);
    const QString path = store.filePath();
    fuzz::putFile(path, bytes);

    ZUNOError error;
    if (!store.synchronize(&error)) {
        fuzz::require(error.code() == PreferenceStore::UnreadableFile, "a damaged file is unreadable");
        fuzz::require(error.localizedDescription().contains(path), "the error names the file");
        fuzz::require(contentsOf(path) == bytes, "a damaged file stays as it is");
    }
    const core::ZUNOPreferences preferences(kDomain);
    for (const QString &key : store.dictionary().keys()) {
        preferences.stringForKey(key, QStringLiteral("default"));
        preferences.stringArrayForKey(key);
        preferences.integerForKey(key, -1);
        preferences.boolForKey(key, false);
    }
    // An empty cache again: what one input leaves behind would look like a leak in the next.
    QFile::remove(path);
    store.synchronize();
    return 0;
}
