#pragma once
// Points the client tool at a file below the test's root that exists or not, for the life of
// the object.

#include "platform/ToolMap.h"
#include "testing/TempRoot.h"

namespace ovane {

class ClientToolOverride {
public:
    ClientToolOverride(const zuno::testing::ScopedTempRoot &root, bool present)
    {
        const QString tool = present ? root.writeFile(QStringLiteral("bin/zuno"), "#!/bin/sh\n")
                                     : root.makePath(QStringLiteral("missing/zuno"));
        zuno::platform::overrideTool(kTool, tool);
    }
    ~ClientToolOverride() { zuno::platform::overrideTool(kTool, QString()); }
    ClientToolOverride(const ClientToolOverride &) = delete;
    ClientToolOverride &operator=(const ClientToolOverride &) = delete;

private:
    static inline const QString kTool = QStringLiteral("/usr/local/zuno/bin/zuno");
};

} // namespace ovane
