#include "packaging/outline/ZUNOSearchFolderItem.h"

namespace zuno::packaging {

SearchFolderItemPtr ZUNOSearchFolderItem::create()
{
    return std::make_shared<ZUNOSearchFolderItem>(CreationKey());
}

ZUNOSearchFolderItem::ZUNOSearchFolderItem(CreationKey key) : ZUNOFolderItem(key) {}

ZUNOSearchFolderItem::~ZUNOSearchFolderItem() = default;

void ZUNOSearchFolderItem::setFullPath(const QString &fullPath)
{
    ZUNOFolderItem::setFullPath(fullPath);
    setTitle(fullPath);
}

} // namespace zuno::packaging
