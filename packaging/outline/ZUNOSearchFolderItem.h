#pragma once
// A search hit: a leaf that stands for a folder item found by ZUNOFolderItem::searchFor(),
// titled with its path below "ROOT" and sharing the found item's data object. It keeps the
// item it stands for alive (originalFolderItem).

#include "packaging/outline/ZUNOFolderItem.h"

namespace zuno::packaging {

class ZUNOSearchFolderItem;
using SearchFolderItemPtr = std::shared_ptr<ZUNOSearchFolderItem>;

class ZUNOSearchFolderItem : public ZUNOFolderItem {
public:
    static SearchFolderItemPtr create();
    explicit ZUNOSearchFolderItem(CreationKey key);
    ~ZUNOSearchFolderItem() override;

    FolderItemPtr originalFolderItem() const { return m_originalFolderItem; }
    void setOriginalFolderItem(const FolderItemPtr &item) { m_originalFolderItem = item; }

    // Sets the title to the same text.
    void setFullPath(const QString &fullPath) override;

private:
    FolderItemPtr m_originalFolderItem;
};

} // namespace zuno::packaging
