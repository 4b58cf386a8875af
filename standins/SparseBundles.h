#pragma once
// The hdiutil stand-in's sparse bundles: a folder "<name>.sparsebundle" holding "Info.plist"
// and the sparse backing file "data.img". Attached without mounting, a bundle is a loop
// device over its backing file when this process is root and one is free, else the backing
// file itself stands for the device. Nothing is recorded: a loop device knows its file.

#include <QString>
#include <optional>

namespace zuno::platform::standin {

// Makes "<path>.sparsebundle" with a backing file of bytes (holes, no blocks); the bundle's
// path, or nothing with the reason.
std::optional<QString> createSparseBundle(const QString &path, quint64 bytes, QString *reason);

// Whether path is a sparse bundle folder of ours.
bool isSparseBundle(const QString &path);

// The device of the attached bundle (a loop device or the backing file); nothing with the reason.
std::optional<QString> attachSparseBundle(const QString &bundle, QString *reason);

// Whether device is one that attachSparseBundle() answers: a bundle's backing file or a loop
// device over one.
bool isSparseBundleDevice(const QString &device);

// Releases a device that attachSparseBundle() answered: detaches the loop device, or has
// nothing to do for a backing file. Refuses devices that are not a bundle's.
bool detachSparseBundle(const QString &device, QString *reason);

} // namespace zuno::platform::standin
