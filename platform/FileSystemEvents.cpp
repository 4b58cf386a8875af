#include "platform/FileSystemEvents.h"

namespace zuno::platform {

std::unique_ptr<FileSystemEventStream> FileSystemEventStream::create(const QStringList &paths,
                                                                     double latencySeconds, Callback callback)
{
    return FileSystemEventStreamFactory::instance().make(paths, latencySeconds, std::move(callback));
}

} // namespace zuno::platform
