#pragma once
// What a catalog item requires of the queue it joins (OVDeployableObject::checkAndAddToQueue):
// the duplicate test and the joining itself. The installer queue's runner implements it.
// Callable from the thread that makes the items (the main thread).

#include <QString>

#include <memory>

namespace ovane {

class OVDeployableObject;

class OVInstallerQueueInterface {
public:
    virtual ~OVInstallerQueueInterface() = default;

    // Whether an unfinished row holds an item with this id and display type
    // (OVDeployableObject::classDisplayName).
    virtual bool containsActiveID(qint64 entityId, const QString &entityType) = 0;
    // Wraps item in a new row and queues it.
    virtual void addProcess(std::shared_ptr<OVDeployableObject> item) = 0;
};

} // namespace ovane
