#pragma once
// A temporary root for one test: ZUNO_ROOT points at a fresh folder while it lives, so
// every mapped path lands inside it; the folder is removed afterwards.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuno::testing {

class ScopedTempRoot {
public:
    ScopedTempRoot();
    ~ScopedTempRoot();
    ScopedTempRoot(const ScopedTempRoot &) = delete;
    ScopedTempRoot &operator=(const ScopedTempRoot &) = delete;

    QString path() const { return m_dir.path(); }
    // path() + relative, with the parent folders made.
    QString makePath(const QString &relative) const;
    // A folder below the root that only the owner may enter (mode 0700, as a runtime folder
    // must be), made with its parents; answers its full path.
    QString makePrivateFolder(const QString &relative) const;
    // Writes a file below the root (parent folders made) and answers its full path.
    QString writeFile(const QString &relative, const QByteArray &content) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// The whole content of a file; empty when it cannot be read.
QByteArray readFile(const QString &path);
// The permission bits of the item at path (a link's own, not followed); 0 when there is none.
uint modeOf(const QString &path);

// A GoogleTest fixture with a temporary root.
class TempRootTest : public ::testing::Test {
protected:
    ScopedTempRoot root;
};

} // namespace zuno::testing
