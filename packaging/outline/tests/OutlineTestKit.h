#pragma once
// What the outline's tests share: small trees of files in a temporary folder, node trees
// written as text, and data objects that record what they are told.

#include "core/ZUNOFileManager.h"
#include "packaging/outline/ZUNOFolderItem.h"
#include "packaging/outline/ZUNOOutlineData.h"
#include "packaging/outline/ZUNOOutlineNode.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuno::packaging::outlinetest {

// A temporary folder in which a test lays out files ("a/b.txt"), folders ("a/c/") and
// symbolic links.
class FileTree {
public:
    FileTree() { EXPECT_TRUE(m_dir.isValid()); }

    // The folder itself, with a trailing "/".
    QString root() const { return m_dir.path() + u'/'; }
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }

    // Each entry: a folder when it ends in "/", else a file (its folders made).
    void add(const QStringList &entries) const
    {
        for (const QString &entry : entries) {
            const QString full = path(entry);
            if (entry.endsWith(u'/')) {
                ASSERT_TRUE(QDir().mkpath(full)) << entry.toStdString();
                continue;
            }
            ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path())) << entry.toStdString();
            QFile file(full);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << entry.toStdString();
        }
    }
    void link(const QString &relative, const QString &target) const
    {
        ASSERT_TRUE(QFile::link(target, path(relative))) << relative.toStdString();
    }
    void remove(const QString &relative) const
    {
        const QString full = path(relative);
        ASSERT_TRUE(QFileInfo(full).isDir() ? QDir(full).removeRecursively() : QFile::remove(full));
    }

    // The names of a folder in the order the file system lists them.
    QStringList listing(const QString &relative) const
    {
        return core::ZUNOFileManager().contentsOfDirectoryAtPath(path(relative)).value_or(QStringList());
    }

private:
    QTemporaryDir m_dir;
};

// Sets the version the sw_vers stand-in reports below tempRoot.
inline void writeOsVersion(const zuno::testing::ScopedTempRoot &tempRoot, const QByteArray &version)
{
    tempRoot.writeFile("etc/zuno/com.zunosoftware.zuno.sw_vers.plist",
                       "<plist version=\"1.0\"><dict><key>ProductVersion</key><string>" + version +
                           "</string></dict></plist>");
}

inline QStringList titlesOf(const OutlineNodeList &nodes)
{
    QStringList titles;
    for (const OutlineNodePtr &node : nodes)
        titles << node->title();
    return titles;
}

inline QStringList childTitles(const OutlineNodePtr &node)
{
    return titlesOf(node->children());
}

// The tree below node as text: each child's title, its children in brackets.
inline QString shape(const OutlineNodePtr &node)
{
    QStringList parts;
    for (const OutlineNodePtr &child : node->children())
        parts << (child->children().isEmpty() ? child->title() : child->title() + u'[' + shape(child) + u']');
    return parts.join(u' ');
}

// A plain node titled title, with the given children.
inline OutlineNodePtr plainNode(const QString &title, const OutlineNodeList &children = {})
{
    OutlineNodePtr node = ZUNOOutlineNode::create();
    node->setTitle(title);
    for (const OutlineNodePtr &child : children)
        node->addChild(child);
    return node;
}

// A data object that writes what it is told into a log shared by a test's data objects
// ("<name> <call>"), and answers the file-system question and rename as it is set up to.
class RecordingData : public ZUNOOutlineData {
public:
    RecordingData(QString name, QStringList *log) : m_name(std::move(name)), m_log(log) {}

    bool handlesFileSystemChange = false;

    void updateViewWithData(const OutlineNodePtr &, bool) override { record(QStringLiteral("view")); }
    void parentNode(const OutlineNodePtr &parent, const QString &oldTitle, const QString &newTitle) override
    {
        record(QStringLiteral("parentNode %1 %2>%3").arg(parent->title(), oldTitle, newTitle));
    }
    void parentFolderItem(const FolderItemPtr &, const QString &, const QString &, const QString &fromPath,
                          const QString &toPath) override
    {
        record(QStringLiteral("parentFolderItem %1>%2").arg(fromPath, toPath));
    }
    bool notifyAboutFileSystemChange(const QString &path, const OutlineNodePtr &) override
    {
        record(QStringLiteral("fileSystemChange ") + path);
        return handlesFileSystemChange;
    }
    void parentRenamedFrom(const QString &oldBasePath, const QString &newBasePath) override
    {
        record(QStringLiteral("parentRenamedFrom %1>%2").arg(oldBasePath, newBasePath));
    }

private:
    void record(const QString &call) { m_log->append(m_name + u' ' + call); }

    QString m_name;
    QStringList *m_log;
};

} // namespace zuno::packaging::outlinetest
