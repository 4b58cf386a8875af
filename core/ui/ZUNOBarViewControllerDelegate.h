#pragma once
// Told of every selection in a bar, whether or not the item had a view to show.

#include <memory>

namespace zuno::core {

class ZUNOBarViewItem;

class ZUNOBarViewControllerDelegate {
public:
    virtual ~ZUNOBarViewControllerDelegate() = default;
    virtual void selectedObject(const std::shared_ptr<ZUNOBarViewItem> &item, int index) = 0;
};

} // namespace zuno::core
