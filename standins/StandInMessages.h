#pragma once
// How the stand-in tools report: silent on success; "<tool>: <reason>" or their usage on
// standard error with exit status 1 on failure.

#include <QString>
#include <QStringList>
#include <cstdio>

namespace zuno::platform::standin {

inline int fail(const char *tool, const QString &reason)
{
    std::fprintf(stderr, "%s: %s\n", tool, reason.toLocal8Bit().constData());
    return 1;
}

inline int usage(const char *text)
{
    std::fprintf(stderr, "usage: %s\n", text);
    return 1;
}

// The command-line arguments after the tool's name.
inline QStringList arguments(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace zuno::platform::standin
